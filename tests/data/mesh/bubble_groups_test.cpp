/*
 * Checks which neighbouring messages share a bubble group and which place each takes in it. Two
 * messages group when they have the same sender, lie at most 300 s apart and fall on one local
 * day. The second test applies this along a whole feed, where a message's position follows from
 * whether its newer and older neighbours belong to its group.
 */
#include "data/mesh/bubble_groups.h"

#include "message_rows.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

// The test main pins the zone to Europe/Moscow (UTC+3): local midnight is 21:00 UTC.
namespace korvane {
namespace {

    using test::received;
    using test::sent;
    using test::utc;

    TEST(BubbleGroups, SameBubbleGroup)
    {
        // Noon in Moscow, so the offsets of a few minutes below stay far from midnight and the gap
        // or the sender alone decides.
        const QDateTime noon = utc(u"2025-03-10T09:00:00Z"_s);
        struct Case {
            const char* name;
            Message a;
            Message b;
            bool grouped;
        };
        // The limit is inclusive and measured in milliseconds: 300 s still groups, 300.001 s does
        // not. The midnight row runs from 23:57:30 to 00:02:29 local time, so it splits although
        // only 299 s pass. The last row is 02:58 to 03:02 on 11 March in Moscow, so the change of
        // the UTC date must not split it.
        const std::array cases = {
            Case { "own, 299 s", sent(1, u"a"_s, noon), sent(2, u"b"_s, noon.addSecs(299)), true },
            Case { "own, exactly 300 s", sent(1, u"a"_s, noon), sent(2, u"b"_s, noon.addSecs(300)),
                true },
            Case { "own, 300.001 s", sent(1, u"a"_s, noon), sent(2, u"b"_s, noon.addMSecs(300'001)),
                false },
            Case { "same sender, 300 s", received(1, 7, u"a"_s, noon),
                received(2, 7, u"b"_s, noon.addSecs(300)), true },
            Case { "same sender, 300.001 s, newer first",
                received(2, 7, u"b"_s, noon.addMSecs(300'001)), received(1, 7, u"a"_s, noon),
                false },
            Case {
                "two senders", received(1, 7, u"a"_s, noon), received(2, 8, u"b"_s, noon), false },
            Case { "own and received", sent(1, u"a"_s, noon), received(2, 1, u"b"_s, noon), false },
            Case { "own, 299 s across local midnight",
                sent(1, u"a"_s, utc(u"2025-03-10T20:57:30Z"_s)),
                sent(2, u"b"_s, utc(u"2025-03-10T21:02:29Z"_s)), false },
            Case { "own, 4 minutes across UTC midnight, one local day",
                sent(1, u"a"_s, utc(u"2025-03-10T23:58:00Z"_s)),
                sent(2, u"b"_s, utc(u"2025-03-11T00:02:00Z"_s)), true },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(sameBubbleGroup(c.a, c.b), c.grouped);
            // The answer may not depend on which message is passed first.
            EXPECT_EQ(sameBubbleGroup(c.b, c.a), c.grouped);
        }
    }

    TEST(BubbleGroups, BubblePositions)
    {
        const QDateTime t = utc(u"2025-03-10T09:00:00Z"_s);
        // Newest first: a run of three from node 7, one from node 8, a run of two own messages,
        // a lone own message ten minutes older.
        const QList<Message> feed = {
            received(7, 7, u"g"_s, t.addSecs(700)),
            received(6, 7, u"f"_s, t.addSecs(650)),
            received(5, 7, u"e"_s, t.addSecs(600)),
            received(4, 8, u"d"_s, t.addSecs(590)),
            sent(3, u"c"_s, t.addSecs(580)),
            sent(2, u"b"_s, t.addSecs(560)),
            sent(1, u"a"_s, t),
        };
        // The feed is newest first, so a run reads last, middle, first by index. The final message
        // is own like the two before it, but 560 s older than the nearest, hence single.
        EXPECT_EQ(bubblePositions(feed),
            (QList<BubblePos> { BubblePos::last, BubblePos::middle, BubblePos::first,
                BubblePos::single, BubblePos::last, BubblePos::first, BubblePos::single }));
        EXPECT_EQ(bubblePositions({}), QList<BubblePos>());
        EXPECT_EQ(bubblePositions({ feed[0] }), QList<BubblePos> { BubblePos::single });
    }

} // namespace
} // namespace korvane
