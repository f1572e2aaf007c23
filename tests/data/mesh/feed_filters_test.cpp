/*
 * Checks how a message feed is narrowed before it is drawn, first by ignored sender and then by
 * filter words. The table-driven tests run one fixed list through a single function under varying
 * settings, comparing both the ids left in the feed and the ids reported as hidden or collapsed.
 * The last test chains the two functions, feeding the output of the first into the second, to pin
 * down their order.
 */
#include "data/mesh/feed_filters.h"

#include "message_rows.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::received;
    using test::sent;
    using test::utc;

    QList<qint64> idsOf(const QList<Message>& feed)
    {
        QList<qint64> ids;
        for (const Message& message : feed)
            ids.append(message.id());
        return ids;
    }

    // Minutes become seconds on a fixed base, so at(6) is 12:06:00 UTC; widening to qint64 first
    // keeps the multiplication out of int range limits.
    QDateTime at(int minute) { return utc(u"2025-03-10T12:00:00Z"_s).addSecs(qint64(minute) * 60); }

    // Newest first, as the feed is drawn.
    const QList<Message> feed = {
        received(6, 7, u"SPAM!"_s, at(6)),
        sent(5, u"это не spam, честно"_s, at(5)),
        received(4, 8, u"привет"_s, at(4)),
        received(3, 9, u"spammer"_s, at(3)),
        received(2, 9, u"купи, это spam"_s, at(2)),
        received(1, 8, u"spam_bot"_s, at(1)),
    };

    TEST(FeedFilters, FilterFeed)
    {
        const MessageFilter on({ .enabled = true, .words = { u"spam"_s } });
        const MessageFilter off({ .enabled = false, .words = { u"spam"_s } });
        struct Case {
            const char* name;
            std::optional<MessageFilter> filter;
            bool disabledHere;
            bool showHidden;
            QSet<qint64> hidden;
            QList<qint64> shown;
        };
        // The expected ids pin down the matching rule: "SPAM!" (6) and "это spam" (2) match the
        // word despite case and punctuation, while "spammer" (3) and "spam_bot" (1) do not, since
        // a letter or underscore after it continues the word. With showHidden set, hiddenIds still
        // names 6 and 2 although both stay in the feed.
        const std::array cases = {
            Case { "no filter", std::nullopt, false, false, {}, { 6, 5, 4, 3, 2, 1 } },
            Case { "filter off", off, false, false, {}, { 6, 5, 4, 3, 2, 1 } },
            Case { "filter off for this chat", on, true, false, {}, { 6, 5, 4, 3, 2, 1 } },
            // Own message 5 holds the word too but is never hidden.
            Case { "hidden messages left out", on, false, false, { 6, 2 }, { 5, 4, 3, 1 } },
            Case { "hidden messages shown collapsed", on, false, true, { 6, 2 },
                { 6, 5, 4, 3, 2, 1 } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const FilteredFeed result = filterFeed(feed, c.filter, c.disabledHere, c.showHidden);
            EXPECT_EQ(result.hiddenIds, c.hidden);
            EXPECT_EQ(idsOf(result.shown), c.shown);
        }
    }

    TEST(FeedFilters, HideIgnored)
    {
        const QDateTime t = at(0);
        // All rows share one time, so the expected order can only come from the list itself.
        const QList<Message> withIgnored = {
            received(7, 66, u"обычное сообщение"_s, t),
            test::with(received(6, 66, u"+"_s, t),
                [](Message::Fields& f) {
                    // The body "+" is no emoji, so this row covers a reaction marked by its emoji
                    // field; row 5 covers one with an emoji body and a reply id.
                    f.replyId = 100;
                    f.emoji = 1;
                }),
            test::with(
                received(5, 66, u"\U0001F44D"_s, t), [](Message::Fields& f) { f.replyId = 100; }),
            // Emoji-only, but answering nothing: not a reaction.
            received(4, 66, u"\U0001F44D"_s, t),
            test::with(sent(3, u"моё"_s, t), [](Message::Fields& f) { f.fromNum = 66; }),
            received(2, 8, u"от другой ноды"_s, t),
            test::with(
                received(1, 8, u"\U0001F525"_s, t), [](Message::Fields& f) { f.replyId = 7; }),
        };
        struct Case {
            const char* name;
            QSet<qint64> ignored;
            bool showIgnored;
            QSet<qint64> collapsed;
            QList<qint64> shown;
        };
        // Row 3 survives even with 66 ignored because it is outgoing. Row 1, a reaction from node
        // 8, stays although its target 7 is left out, and goes only once 8 is ignored too.
        const std::array cases = {
            Case { "nobody ignored", {}, false, {}, { 7, 6, 5, 4, 3, 2, 1 } },
            Case { "nobody ignored, shown", {}, true, {}, { 7, 6, 5, 4, 3, 2, 1 } },
            Case { "ignored node left out", { 66 }, false, {}, { 3, 2, 1 } },
            Case { "ignored node collapsed, its reactions left out", { 66 }, true, { 7, 4 },
                { 7, 4, 3, 2, 1 } },
            Case { "several ignored", { 66, 8 }, true, { 7, 4, 2 }, { 7, 4, 3, 2 } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const IgnoredFeed result = hideIgnored(withIgnored, c.ignored, c.showIgnored);
            EXPECT_EQ(result.collapsedIds, c.collapsed);
            EXPECT_EQ(idsOf(result.shown), c.shown);
        }
    }

    TEST(FeedFilters, IgnoredNodesGoBeforeTheWordFilter)
    {
        const MessageFilter filter({ .enabled = true, .words = { u"spam"_s } });
        // Node 9 is ignored: its messages 3 and 2 are gone before the filter looks, so only
        // message 6 counts as hidden by the filter.
        const IgnoredFeed visible = hideIgnored(feed, { 9 }, false);
        const FilteredFeed shown = filterFeed(visible.shown, filter, false, false);
        // This set is what proves the order: filtering first would leave the same feed of 5, 4 and
        // 1, but would report message 2 as hidden as well.
        EXPECT_EQ(shown.hiddenIds, (QSet<qint64> { 6 }));
        EXPECT_EQ(idsOf(shown.shown), (QList<qint64> { 5, 4, 1 }));
    }

} // namespace
} // namespace korvane
