/*
 * Checks the list of recently used reactions: adding an emoji to it, reading it back from stored
 * JSON text, and filling the quick choice from it. The list has its newest entry first and holds
 * at most 11. When it is shorter than that, the default reactions fill the rest.
 */
#include "data/mesh/recent_reactions.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    const QString fireEmoji = u"\U0001F525"_s;
    const QString party = u"\U0001F389"_s;

    // The entries are "0", "1" and so on. None of them equals a default reaction, so they cannot
    // be mistaken for one.
    QStringList numbered(int count)
    {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list.append(QString::number(i));
        return list;
    }

    TEST(RecentReactions, DefaultQuickReactions)
    {
        // The order is part of the check, since the last defaults are the first to be pushed out
        // by recent ones.
        EXPECT_EQ(defaultQuickReactions(),
            (QStringList { u"\U0001F44D"_s, u"\u2764\uFE0F"_s, u"\U0001F602"_s, u"\U0001F62E"_s,
                u"\U0001F622"_s, u"\U0001F44E"_s, u"\U0001F525"_s, u"\U0001F44F"_s, u"\U0001F64F"_s,
                u"\U0001F91D"_s, u"\U0001F44B"_s }));
    }

    TEST(RecentReactions, UseReaction)
    {
        struct Case {
            const char* name;
            QStringList recent;
            QString emoji;
            QStringList result;
        };
        // The full list is "0" to "10". With the new emoji in front, "10" falls off the end, which
        // leaves "0" to "9" behind it.
        QStringList newFirst = numbered(10);
        newFirst.prepend(fireEmoji);
        QStringList moved = numbered(11);
        // The used entry is moved, not added: "5" comes first, then "0" to "4" and "6" to "10",
        // still 11 in all.
        moved.move(5, 0);
        const std::array cases = {
            Case { "first use", {}, fireEmoji, { fireEmoji } },
            Case { "new emoji on a full list drops the oldest", numbered(11), fireEmoji, newFirst },
            Case { "used emoji moves to the front", numbered(11), u"5"_s, moved },
            Case { "already first", { fireEmoji, party }, fireEmoji, { fireEmoji, party } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(useReaction(c.recent, c.emoji), c.result);
        }
    }

    TEST(RecentReactions, ParseRecentReactions)
    {
        struct Case {
            std::optional<QString> stored;
            QStringList recent;
        };
        // An absent value, an empty text, JSON that is not an array and broken JSON all give an
        // empty list. Within a valid array only the unsuitable items are skipped: the empty
        // string, the number and the null.
        const std::array cases = {
            Case { std::nullopt, {} },
            Case { u""_s, {} },
            Case { uR"({"a": "b"})"_s, {} },
            Case { u"42"_s, {} },
            Case { uR"(["🔥", )"_s, {} },
            Case { uR"(["🔥", "", 3, null, "🎉"])"_s, { fireEmoji, party } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.stored.value_or(u"(none)"_s).toStdString());
            EXPECT_EQ(parseRecentReactions(c.stored), c.recent);
        }
    }

    TEST(RecentReactions, QuickReactions)
    {
        EXPECT_EQ(quickReactions({}), defaultQuickReactions());

        QStringList expected { fireEmoji, party };
        for (const QString& reaction : defaultQuickReactions()) {
            // Fire is both recent and a default, and it must appear only once.
            if (reaction != fireEmoji)
                expected.append(reaction);
        }
        // Two recent entries and the ten remaining defaults make 12, so the cut to 11 drops the
        // last default, U+1F44B.
        expected = expected.mid(0, 11);
        EXPECT_EQ(quickReactions({ fireEmoji, party }), expected);
        EXPECT_EQ(expected.size(), 11);
        EXPECT_FALSE(expected.contains(u"\U0001F44B"_s));

        // Twelve recent entries fill every place, so the twelfth is cut and no default is used.
        EXPECT_EQ(quickReactions(numbered(12)), numbered(11));
    }

} // namespace
} // namespace korvane
