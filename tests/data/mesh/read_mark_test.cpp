/*
 * Checks the arithmetic of the read mark, the time up to which a feed counts as read: how many
 * messages to load, how the mark advances, where the unread part begins, and which mark belongs to
 * a position in the feed. Feeds are listed newest first, so a higher index normally means an older
 * message. Own messages take part as rows that are stepped over; they neither count as unread nor
 * supply a mark.
 */
#include "data/mesh/read_mark.h"

#include "message_rows.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::received;
    using test::sent;

    QDateTime markAt(int second) { return test::utc(u"2025-03-10T12:00:00Z"_s).addSecs(second); }

    TEST(ReadMark, FeedLimitForUnread)
    {
        struct Case {
            int limit;
            qint64 unread;
            int result;
        };
        // The results fit unread plus 50, capped at 500, but never below the given limit: 120
        // gives 170, 450 gives exactly 500, and a limit of 600 stays 600. A count of -80 gives
        // -30, so the limit of 0 wins. The largest qint64 must reach the cap without overflowing
        // when 50 is added.
        const std::array cases = {
            Case { 100, 30, 100 },
            Case { 100, 120, 170 },
            Case { 100, 1000, 500 },
            Case { 100, 450, 500 },
            Case { 600, 10, 600 },
            Case { 0, 0, 50 },
            Case { 0, -80, 0 },
            Case { 50, std::numeric_limits<qint64>::max(), 500 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.limit) + " / " + std::to_string(c.unread));
            EXPECT_EQ(feedLimitForUnread(c.limit, c.unread), c.result);
        }
    }

    TEST(ReadMark, AdvanceMarkOnlyMovesForward)
    {
        using Mark = std::optional<QDateTime>;
        struct Case {
            const char* name;
            Mark stored;
            Mark candidate;
            Mark result;
        };
        // An empty optional means no mark. An absent candidate must not erase a stored one, and a
        // difference of one millisecond is enough to advance.
        const std::array cases = {
            Case { "nothing", std::nullopt, std::nullopt, std::nullopt },
            Case { "no candidate", markAt(10), std::nullopt, markAt(10) },
            Case { "first mark", std::nullopt, markAt(10), markAt(10) },
            Case { "newer candidate", markAt(10), markAt(11), markAt(11) },
            Case { "one millisecond newer", markAt(10), markAt(10).addMSecs(1),
                markAt(10).addMSecs(1) },
            Case { "equal candidate", markAt(10), markAt(10), markAt(10) },
            Case { "older candidate", markAt(10), markAt(9), markAt(10) },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(advanceMark(c.stored, c.candidate), c.result);
        }
    }

    TEST(ReadMark, FirstUnreadIndex)
    {
        // The newest three are after the mark (at 100 s): two received, then an own message.
        const QList<Message> feed = {
            received(5, 7, u"новое 2"_s, markAt(130)),
            received(4, 7, u"новое 1"_s, markAt(120)),
            sent(3, u"моё"_s, markAt(110)),
            received(2, 7, u"прочитано"_s, markAt(100)),
            received(1, 7, u"старое"_s, markAt(90)),
        };
        // The walk passes 130 s and 120 s, steps over the own message at 110 s and stops at 100 s,
        // which equals the mark and so counts as read. The last received message seen was at index
        // 1.
        EXPECT_EQ(firstUnreadIndex(feed, markAt(100)), 1);
        // Without a mark there is no boundary, so the result is empty rather than the oldest
        // message.
        EXPECT_EQ(firstUnreadIndex(feed, std::nullopt), std::nullopt);
        EXPECT_EQ(firstUnreadIndex(feed, markAt(130)), std::nullopt);
        EXPECT_EQ(firstUnreadIndex(feed, markAt(125)), 0);
        // Every message is newer than the mark, so the walk reaches the end and returns the oldest
        // one.
        EXPECT_EQ(firstUnreadIndex(feed, markAt(0)), 4);
        EXPECT_EQ(firstUnreadIndex({}, markAt(0)), std::nullopt);
        // Only own messages after the mark: nothing unread.
        EXPECT_EQ(
            firstUnreadIndex({ sent(9, u"a"_s, markAt(200)), feed[3] }, markAt(100)), std::nullopt);
        // The walk stops at the first message at or before the mark, even when an older row
        // (out of order) lies after it.
        EXPECT_EQ(firstUnreadIndex(
                      { feed[0], feed[3], received(8, 7, u"x"_s, markAt(300)) }, markAt(100)),
            0);
    }

    TEST(ReadMark, ReadUpTo)
    {
        const QList<Message> feed = {
            received(4, 7, u"новое"_s, markAt(130)),
            sent(3, u"моё"_s, markAt(120)),
            sent(2, u"ещё моё"_s, markAt(110)),
            received(1, 7, u"старое"_s, markAt(100)),
        };
        struct Case {
            qsizetype index;
            std::optional<QDateTime> mark;
        };
        // From the given index the search goes towards older rows until it meets a received
        // message: index 1 is an own message, as is 2, so the mark comes from index 3, at 100 s.
        // An index past the end gives no mark, while a negative one is treated as 0.
        const std::array cases = {
            Case { 0, markAt(130) },
            Case { 1, markAt(100) },
            Case { 3, markAt(100) },
            Case { 4, std::nullopt },
            Case { 99, std::nullopt },
            Case { -5, markAt(130) },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.index);
            EXPECT_EQ(readUpTo(feed, c.index), c.mark);
        }
        // With own messages only, the search runs off the end and finds no time to mark.
        EXPECT_EQ(readUpTo({ feed[1], feed[2] }, 0), std::nullopt);
    }

} // namespace
} // namespace korvane
