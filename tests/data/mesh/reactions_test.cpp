/*
 * Checks how a reaction is told from an ordinary reply, how reactions are grouped by emoji and
 * sender, and how the label for the way a message arrived is worded. Rows start from received()
 * and are changed through with(), so a case spells out only what differs from its base row. Two
 * tests walk tables of named cases, while the grouping test follows one small feed through
 * groupReactions and on into allReactions.
 */
#include "data/mesh/reactions.h"

#include "message_rows.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::received;
    using test::with;

    const QString thumbsUp = u"\U0001F44D"_s;
    // Two code points: the heart U+2764 and the variation selector U+FE0F that asks for its emoji
    // form. Without the second the string would not be equal to the emoji.
    const QString heart = u"\u2764\uFE0F"_s;
    const QString fire = u"\U0001F525"_s;

    QDateTime at(int second) { return test::utc(u"2025-03-10T12:00:00Z"_s).addSecs(second); }

    // All rows reply to the same message, 4242, so only the emoji, the sender and the time can
    // affect the grouping.
    Message reaction(qint64 id, qint64 fromNum, const QString& body, int second)
    {
        return with(received(id, fromNum, body, at(second)), [](Message::Fields& f) {
            f.replyId = 4242;
            f.emoji = 1;
        });
    }

    QList<qint64> idsOf(const QList<Message>& messages)
    {
        QList<qint64> ids;
        for (const Message& message : messages)
            ids.append(message.id());
        return ids;
    }

    TEST(Reactions, IsReaction)
    {
        const Message reply
            = with(received(1, 7, thumbsUp, at(0)), [](Message::Fields& f) { f.replyId = 99; });
        struct Case {
            const char* name;
            Message row;
            bool isReaction;
        };
        const std::array cases = {
            Case { "emoji flag on a reply",
                with(reply,
                    [](Message::Fields& f) {
                        // The body is plain text here, so the flag on a reply is enough by itself.
                        f.body = u"+1"_s;
                        f.emoji = 1;
                    }),
                true },
            Case { "emoji-only reply", reply, true },
            Case { "text reply", with(reply, [](Message::Fields& f) { f.body = u"да"_s; }), false },
            Case { "emoji flag without a reply",
                with(reply,
                    [](Message::Fields& f) {
                        // Without a reply there is no message to react to, so the flag does not
                        // count; the next case shows the same for an emoji body.
                        f.replyId.reset();
                        f.emoji = 1;
                    }),
                false },
            Case { "emoji-only, no reply",
                with(reply, [](Message::Fields& f) { f.replyId.reset(); }), false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(isReaction(c.row), c.isReaction);
        }
    }

    TEST(Reactions, GroupsTheFirstReactionOfEachSenderPerEmoji)
    {
        // Given newest first, as a feed holds them.
        const QList<Message> reactions = {
            reaction(7, 2, u"  "_s, 70),
            reaction(6, 1, thumbsUp, 60), // a repeat of sender 1: dropped
            reaction(5, 3, u" "_s + fire + u" "_s, 50),
            reaction(4, 1, heart, 40), // sender 1 again, another emoji: kept
            reaction(3, 2, thumbsUp, 30), reaction(2, 1, thumbsUp, 20),
            reaction(1, 3, thumbsUp, 20), // same time as 2: input order decides
        };
        // Oldest first, thumbs-up gets 2 and 1 (both at 20 s) and 3 (30 s), while 6 repeats sender
        // 1. Heart starts at 40 s and fire at 50 s, which is the order expected of the groups. Row
        // 7 has only spaces and forms no group.
        const QList<ReactionGroup> groups = groupReactions(reactions);
        // An assertion, not an expectation, because the lines below index the list and must not
        // run on a shorter one.
        ASSERT_EQ(groups.size(), 3);
        EXPECT_EQ(groups[0].emoji, thumbsUp);
        EXPECT_EQ(idsOf(groups[0].messages), (QList<qint64> { 2, 1, 3 }));
        EXPECT_EQ(groups[1].emoji, heart);
        EXPECT_EQ(idsOf(groups[1].messages), (QList<qint64> { 4 }));
        // The body was sent with a space on each side; the group carries the trimmed emoji.
        EXPECT_EQ(groups[2].emoji, fire);
        EXPECT_EQ(idsOf(groups[2].messages), (QList<qint64> { 5 }));

        // Flattening goes group by group and keeps the order inside each.
        EXPECT_EQ(idsOf(allReactions(groups)), (QList<qint64> { 2, 1, 3, 4, 5 }));
        EXPECT_TRUE(groupReactions({}).isEmpty());
    }

    TEST(Reactions, ReactionSource)
    {
        const Message radio = received(1, 7, thumbsUp, at(0));
        // The hops travelled are the start minus the limit: 5 and 3 give 2. A limit above the
        // start, as in 2 and 3, would give -1, and the label then falls back to plain "RX".
        const auto hops = [&radio](qint64 start, qint64 limit) {
            return with(radio, [start, limit](Message::Fields& f) {
                f.hopStart = start;
                f.hopLimit = limit;
            });
        };
        struct Case {
            const char* name;
            Message row;
            std::optional<QString> source;
        };
        // The hop counts cover the Russian plural forms: 1 and 21 take "хоп", 2 and 22 "хопа", 5
        // "хопов". Numbers ending in 11 or 12 also take "хопов", so 111 must not follow the rule
        // for 1. With zero hops the signal values replace the count when they are present.
        const std::array cases = {
            Case { "own", with(radio, [](Message::Fields& f) { f.isOutgoing = true; }), u"TX"_s },
            Case { "mirror only",
                with(radio,
                    [](Message::Fields& f) {
                        f.heardOnRadio = false;
                        f.heardOnMirror = true;
                    }),
                u"NET"_s },
            Case { "neither radio nor mirror",
                with(radio, [](Message::Fields& f) { f.heardOnRadio = false; }), std::nullopt },
            Case { "radio, hops unknown", radio, u"RX"_s },
            Case { "radio, hop limit over hop start", hops(2, 3), u"RX"_s },
            Case { "5 and 3", hops(5, 3), u"RX · 2 хопа"_s },
            Case { "1 hop", hops(1, 0), u"RX · 1 хоп"_s },
            Case { "2 hops", hops(2, 0), u"RX · 2 хопа"_s },
            Case { "5 hops", hops(5, 0), u"RX · 5 хопов"_s },
            Case { "11 hops", hops(11, 0), u"RX · 11 хопов"_s },
            Case { "12 hops", hops(12, 0), u"RX · 12 хопов"_s },
            Case { "21 hops", hops(21, 0), u"RX · 21 хоп"_s },
            Case { "22 hops", hops(22, 0), u"RX · 22 хопа"_s },
            Case { "111 hops", hops(111, 0), u"RX · 111 хопов"_s },
            Case { "direct with signal",
                with(hops(3, 3),
                    [](Message::Fields& f) {
                        f.rxSnr = 7.5;
                        f.rxRssi = -97;
                    }),
                u"RX · S 7.5 · R -97"_s },
            Case { "direct without signal", hops(3, 3), u"RX · 0 хопов"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(reactionSource(c.row), c.source);
        }
    }

} // namespace
} // namespace korvane
