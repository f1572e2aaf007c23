// The bubbles a feed turns into: group positions with their corners, gaps, author line and
// avatar; day chips and the "Новые сообщения" divider; quotes; the mention rule; reactions
// hanging under their message; how a message was heard, retries and the relay chip; hostile
// input.

#include "features/chat/message_bubbles.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr qint64 bubbleSender = 0x10000001;
    constexpr quint32 bubbleOwnNum = 0x0000abcd;

    QDateTime bubbleLocal(int day, int hour, int minute, int second = 0)
    {
        return QDateTime(QDate(2025, 5, day), QTime(hour, minute, second), Qt::LocalTime);
    }

    // A received text; fields changed through `fields` after the defaults.
    Message bubbleRow(qint64 id, const QDateTime& at, std::function<void(Message::Fields&)> fields = {})
    {
        Message::Fields row { .id = id,
            .packetId = 1000 + id,
            .fromNum = bubbleSender,
            .toNum = 0xFFFFFFFF,
            .channelKey = u"longfast"_s,
            .body = u"текст %1"_s.arg(id),
            .rxTime = at,
            .heardOnRadio = true };
        if (fields)
            fields(row);
        return Message(row);
    }

    Message bubbleOwn(qint64 id, const QDateTime& at)
    {
        return bubbleRow(id, at, [](Message::Fields& row) {
            row.isOutgoing = true;
            row.fromNum = bubbleOwnNum;
        });
    }

    BubbleContext bubbleContext()
    {
        BubbleContext context;
        context.ownNum = bubbleOwnNum;
        context.nodes.insert(bubbleSender,
            Node({ .num = bubbleSender, .longName = u"Башня"_s, .shortName = u"БШ"_s }));
        context.nodes.insert(bubbleOwnNum,
            Node({ .num = bubbleOwnNum, .longName = u"Василий"_s, .shortName = u"ВАСЯ"_s }));
        context.now = bubbleLocal(10, 12, 0);
        return context;
    }

    TEST(MessageBubblesTest, ThreeMessagesOfOneSenderMakeOneGroup)
    {
        // Newest first, 2 minutes apart.
        const QList<Message> feed = { bubbleRow(3, bubbleLocal(1, 12, 4)),
            bubbleRow(2, bubbleLocal(1, 12, 2)), bubbleRow(1, bubbleLocal(1, 12, 0)) };
        const QList<ChatBubble> bubbles = buildBubbles(feed, bubbleContext());
        ASSERT_EQ(bubbles.size(), 3);

        const struct {
            BubblePos position;
            BubbleCorners corners;
            int above;
            int below;
            bool author;
            bool avatar;
        } expected[] = {
            { BubblePos::last, { 4, 16, 16, 16 }, 1, 4, false, true },
            { BubblePos::middle, { 4, 16, 4, 16 }, 1, 1, false, false },
            { BubblePos::first, { 16, 16, 4, 16 }, 4, 1, true, false },
        };
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const ChatBubble& bubble = bubbles.at(i);
            EXPECT_EQ(bubble.position, expected[i].position);
            EXPECT_EQ(bubbleCorners(bubble.position, false), expected[i].corners);
            EXPECT_EQ(bubbleGapAbove(bubble.position), expected[i].above);
            EXPECT_EQ(bubbleGapBelow(bubble.position), expected[i].below);
            EXPECT_EQ(showsAuthor(bubble.message, bubble.position), expected[i].author);
            EXPECT_EQ(showsAvatar(bubble.message, bubble.position), expected[i].avatar);
            EXPECT_EQ(bubble.authorName, u"Башня"_s);
            EXPECT_EQ(bubble.authorShortName, u"БШ"_s);
        }
        // One day chip, above the oldest.
        EXPECT_EQ(bubbles.at(2).dayLabel, u"1 мая"_s);
        EXPECT_TRUE(bubbles.at(0).dayLabel.isEmpty());
        EXPECT_TRUE(bubbles.at(1).dayLabel.isEmpty());

        // Own messages tighten on the right and never show an author line or avatar.
        const QList<ChatBubble> own = buildBubbles(
            { bubbleOwn(5, bubbleLocal(1, 12, 1)), bubbleOwn(4, bubbleLocal(1, 12, 0)) },
            bubbleContext());
        EXPECT_EQ(bubbleCorners(own.at(0).position, true), (BubbleCorners { 16, 4, 16, 16 }));
        EXPECT_EQ(bubbleCorners(own.at(1).position, true), (BubbleCorners { 16, 16, 16, 4 }));
        for (const ChatBubble& bubble : own) {
            EXPECT_FALSE(showsAuthor(bubble.message, bubble.position));
            EXPECT_FALSE(showsAvatar(bubble.message, bubble.position));
            EXPECT_EQ(bubble.authorName, u"Вы"_s);
        }
    }

    TEST(MessageBubblesTest, AGroupEndsAfterFiveMinutesOrAtMidnight)
    {
        const struct {
            const char* name;
            QDateTime older;
            QDateTime newer;
        } cases[] = {
            { "301 s apart", bubbleLocal(1, 12, 0), bubbleLocal(1, 12, 5, 1) },
            { "across midnight", bubbleLocal(1, 23, 59), bubbleLocal(2, 0, 1) },
        };
        for (const auto& pair : cases) {
            SCOPED_TRACE(pair.name);
            const QList<ChatBubble> bubbles = buildBubbles(
                { bubbleRow(2, pair.newer), bubbleRow(1, pair.older) }, bubbleContext());
            for (const ChatBubble& bubble : bubbles) {
                EXPECT_EQ(bubble.position, BubblePos::single);
                EXPECT_TRUE(showsAuthor(bubble.message, bubble.position));
                EXPECT_TRUE(showsAvatar(bubble.message, bubble.position));
                EXPECT_EQ(bubbleCorners(bubble.position, false), BubbleCorners {});
            }
        }
    }

    TEST(MessageBubblesTest, TheDividerStandsAboveTheOldestUnreadIncomingBubble)
    {
        BubbleContext context = bubbleContext();
        context.visitMark = bubbleLocal(1, 12, 1);
        // A reaction after the mark is no bubble; own messages are never unread.
        const Message reaction = bubbleRow(9, bubbleLocal(1, 12, 9), [](Message::Fields& row) {
            row.body = u"👍"_s;
            row.replyId = 1001;
        });
        const QList<Message> feed = { reaction, bubbleOwn(4, bubbleLocal(1, 12, 4)),
            bubbleRow(3, bubbleLocal(1, 12, 3)), bubbleRow(2, bubbleLocal(1, 12, 2)),
            bubbleRow(1, bubbleLocal(1, 12, 0)) };
        QList<ChatBubble> bubbles = buildBubbles(feed, context);
        ASSERT_EQ(bubbles.size(), 4);
        EXPECT_EQ(bubbles.at(2).message.id(), 2);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(bubbles.at(i).newDivider, i == 2) << i;

        // Only own messages after the mark: no divider at all; no mark: none either.
        context.visitMark = bubbleLocal(1, 12, 3);
        bubbles = buildBubbles(feed, context);
        EXPECT_TRUE(std::none_of(bubbles.cbegin(), bubbles.cend(),
            [](const ChatBubble& bubble) { return bubble.newDivider; }));
        context.visitMark.reset();
        bubbles = buildBubbles(feed, context);
        EXPECT_TRUE(std::none_of(bubbles.cbegin(), bubbles.cend(),
            [](const ChatBubble& bubble) { return bubble.newDivider; }));
    }

    TEST(MessageBubblesTest, MentionsNameTheUserOrAnswerTheUser)
    {
        const Message own = bubbleOwn(1, bubbleLocal(1, 11, 0));
        const Message fromOwnNode = bubbleRow(2, bubbleLocal(1, 11, 1),
            [](Message::Fields& row) { row.fromNum = bubbleOwnNum; });
        const Message other = bubbleRow(3, bubbleLocal(1, 11, 2));
        const struct {
            const char* name;
            QString body;
            std::optional<qint64> replyId;
            bool mention;
        } cases[] = {
            { "the short name as a word", u"привет, вася!"_s, {}, true },
            { "inside a longer word", u"васятка пришёл"_s, {}, false },
            { "followed by a digit", u"вася2 тут"_s, {}, false },
            { "a reply to an own message", u"да"_s, own.packetId(), true },
            { "a reply to the own node's message", u"да"_s, fromOwnNode.packetId(), true },
            { "a reply to someone else", u"да"_s, other.packetId(), false },
            { "a reply to a message not loaded", u"да"_s, 77, false },
        };
        for (const auto& entry : cases) {
            SCOPED_TRACE(entry.name);
            const Message message = bubbleRow(10, bubbleLocal(1, 12, 0), [&](Message::Fields& row) {
                row.body = entry.body;
                row.replyId = entry.replyId;
            });
            const QList<Message> feed = { message, other, fromOwnNode, own };
            EXPECT_EQ(buildBubbles(feed, bubbleContext()).first().mention, entry.mention);
            // The mention colour "off" tints nothing.
            BubbleContext off = bubbleContext();
            off.mentionsOn = false;
            EXPECT_FALSE(buildBubbles(feed, off).first().mention);
        }
        // An own message naming the user is never tinted.
        const Message ownMention = bubbleRow(11, bubbleLocal(1, 12, 0), [](Message::Fields& row) {
            row.isOutgoing = true;
            row.body = u"вася"_s;
        });
        EXPECT_FALSE(buildBubbles({ ownMention }, bubbleContext()).first().mention);
        // Without a short name only answers count.
        BubbleContext nameless = bubbleContext();
        nameless.nodes.remove(bubbleOwnNum);
        EXPECT_FALSE(buildBubbles({ bubbleRow(12, bubbleLocal(1, 12, 0), [](Message::Fields& row) {
            row.body = u"вася"_s;
        }) },
            nameless)
                         .first()
                         .mention);
    }

    TEST(MessageBubblesTest, SourcesTellHowTheMessageCame)
    {
        const struct {
            const char* name;
            std::function<void(Message::Fields&)> fields;
            bool mirrorActive;
            QStringList texts;
        } cases[] = {
            { "heard directly with both signals",
                [](Message::Fields& row) {
                    row.hopStart = 3;
                    row.hopLimit = 3;
                    row.rxSnr = 6.5;
                    row.rxRssi = -90;
                },
                false, { u"RX"_s, u"0"_s, u"S 6.5 · R -90"_s } },
            { "heard directly, SNR 0 and no RSSI",
                [](Message::Fields& row) {
                    row.hopStart = 3;
                    row.hopLimit = 3;
                    row.rxSnr = 0.0;
                },
                false, { u"RX"_s, u"0"_s } },
            { "relayed twice",
                [](Message::Fields& row) {
                    row.hopStart = 5;
                    row.hopLimit = 3;
                    row.rxSnr = 7.0;
                },
                false, { u"RX"_s, u"2"_s } },
            { "hop limit above hop start", [](Message::Fields& row) {
                 row.hopStart = 1;
                 row.hopLimit = 3;
             },
                false, { u"RX"_s } },
            { "from the mirror",
                [](Message::Fields& row) {
                    row.heardOnRadio = false;
                    row.heardOnMirror = true;
                },
                true, { u"NET"_s } },
            { "from the mirror, mirror off",
                [](Message::Fields& row) {
                    row.heardOnRadio = false;
                    row.heardOnMirror = true;
                },
                false, {} },
            { "own, heard by the mirror",
                [](Message::Fields& row) {
                    row.isOutgoing = true;
                    row.heardOnMirror = true;
                },
                true, { u"TX"_s } },
            { "own, not heard", [](Message::Fields& row) { row.isOutgoing = true; }, true, {} },
        };
        for (const auto& entry : cases) {
            SCOPED_TRACE(entry.name);
            QStringList texts;
            for (const BubbleSource& source :
                bubbleSources(bubbleRow(1, bubbleLocal(1, 12, 0), entry.fields), entry.mirrorActive))
                texts << source.text;
            EXPECT_EQ(texts, entry.texts);
        }
        const QList<BubbleSource> direct
            = bubbleSources(bubbleRow(1, bubbleLocal(1, 12, 0), cases[0].fields), false);
        EXPECT_EQ(direct.at(0).tooltip, u"Слышно в эфире"_s);
        EXPECT_EQ(direct.at(1).tooltip, u"Хопов: 0"_s);
        EXPECT_TRUE(direct.at(2).icon.isEmpty());
    }

    TEST(MessageBubblesTest, RetryRelayChipAndWhatCanBeAnswered)
    {
        // Only an own message that failed, timed out or never went out is sent again.
        const struct {
            AckState state;
            bool retryable;
        } cases[] = { { AckState::none, false }, { AckState::pending, false },
            { AckState::acked, false }, { AckState::failed, true }, { AckState::timeout, true },
            { AckState::notSent, true } };
        for (const auto& entry : cases) {
            SCOPED_TRACE(ackStateName(entry.state).toStdString());
            const Message own = bubbleRow(1, bubbleLocal(1, 12, 0), [&](Message::Fields& row) {
                row.isOutgoing = true;
                row.ackState = entry.state;
            });
            EXPECT_EQ(isRetryable(own), entry.retryable);
        }
        // A received message is never retried, whatever its state says.
        EXPECT_FALSE(isRetryable(bubbleRow(1, bubbleLocal(1, 12, 0),
            [](Message::Fields& row) { row.ackState = AckState::failed; })));

        const Message relayed = bubbleRow(1, bubbleLocal(1, 12, 0), [](Message::Fields& row) {
            row.relayCount = 3;
            row.mirrorId = 7;
        });
        EXPECT_TRUE(showsRelayChip(relayed, true));
        EXPECT_FALSE(showsRelayChip(relayed, false));
        EXPECT_FALSE(showsRelayChip(
            bubbleRow(1, bubbleLocal(1, 12, 0), [](Message::Fields& row) { row.relayCount = 3; }),
            true));

        // Only the radio's packet ids can be answered; mirror-only rows carry a stand-in below 1.
        EXPECT_TRUE(canAnswer(relayed));
        EXPECT_FALSE(canAnswer(
            bubbleRow(1, bubbleLocal(1, 12, 0), [](Message::Fields& row) { row.packetId = -7; })));
        EXPECT_FALSE(canAnswer(
            bubbleRow(1, bubbleLocal(1, 12, 0), [](Message::Fields& row) { row.packetId = 0; })));
        EXPECT_FALSE(canAnswer(bubbleRow(
            1, bubbleLocal(1, 12, 0), [](Message::Fields& row) { row.packetId = 0x100000000; })));
    }

    TEST(MessageBubblesTest, QuotesAndReactionsFindTheirMessageOnly)
    {
        const Message target = bubbleRow(1, bubbleLocal(1, 11, 0));
        auto answer = [&](qint64 id, const QString& body, qint64 from, std::optional<qint64> replyId) {
            return bubbleRow(id, bubbleLocal(1, 11, int(id)), [&](Message::Fields& row) {
                row.body = body;
                row.fromNum = from;
                row.replyId = replyId;
            });
        };
        const QString twelve = QString(u"👍"_s).repeated(12);
        const QString thirteen = QString(u"👍"_s).repeated(13);
        const QList<Message> feed = {
            answer(11, u"в пустоту"_s, 6, 999), // answers a message not loaded
            answer(9, thirteen, 3, target.packetId()), // too long for a reaction: a bubble
            answer(8, twelve, 4, target.packetId()), // a reaction
            answer(7, u"👍"_s, 5, target.packetId()),
            answer(6, u"👍"_s, 5, target.packetId()), // the same sender again: counted once
            answer(5, u"🔥"_s, 6, 999), // a reaction to a message not loaded: nowhere
            answer(4, u"ответ"_s, 6, 1002), // 4 and 2 answer each other
            answer(3, u"сам себе"_s, 6, 1003), // its own packet id
            answer(2, u"по кругу"_s, 6, 1004),
            target,
        };
        const QList<ChatBubble> bubbles = buildBubbles(feed, bubbleContext());
        QList<qint64> ids;
        for (const ChatBubble& bubble : bubbles)
            ids << bubble.message.id();
        EXPECT_EQ(ids, (QList<qint64> { 11, 9, 4, 3, 2, 1 }));

        const ChatBubble& quoted = bubbles.last();
        ASSERT_EQ(quoted.reactions.size(), 2);
        EXPECT_EQ(quoted.reactions.at(0).emoji, u"👍"_s);
        EXPECT_EQ(quoted.reactions.at(0).messages.size(), 1);
        EXPECT_EQ(quoted.reactions.at(0).messages.first().id(), 6);
        EXPECT_EQ(quoted.reactions.at(1).emoji, twelve);
        EXPECT_FALSE(quoted.quoteLoaded);
        EXPECT_TRUE(quoted.quoteText.isEmpty());

        const QStringList quotes = { u"Ответ на сообщение"_s, u"Башня: текст 1"_s,
            u"!00000006: по кругу"_s, u"!00000006: сам себе"_s, u"!00000006: ответ"_s };
        for (int i = 0; i < quotes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(bubbles.at(i).quoteText, quotes.at(i));
            EXPECT_EQ(bubbles.at(i).quoteLoaded, i != 0);
            EXPECT_TRUE(bubbles.at(i).reactions.isEmpty());
        }
    }

    TEST(MessageBubblesTest, HostileTextAndTimesStayAsTheyAre)
    {
        const QString markup = u"<b>жирный</b> &amp; <img src=x>"_s;
        const QString marks = u"\u202Eabc\u200D\u200Bdef"_s;
        const QString longWord = QString(u'ж').repeated(10 * 1024);
        const QList<Message> feed = {
            bubbleRow(4, bubbleLocal(20, 12, 0), [&](Message::Fields& row) { row.body = markup; }),
            bubbleRow(3, bubbleLocal(1, 12, 0), [&](Message::Fields& row) { row.body = marks; }),
            bubbleRow(2, bubbleLocal(1, 11, 0), [&](Message::Fields& row) {
                row.body = longWord;
                row.replyId = 1004;
            }),
            bubbleRow(1, bubbleLocal(1, 10, 0), [&](Message::Fields& row) { row.body = markup; }),
        };
        BubbleContext context = bubbleContext();
        context.nodes[bubbleSender] = Node({ .num = bubbleSender, .longName = markup });
        const QList<ChatBubble> bubbles = buildBubbles(feed, context);
        ASSERT_EQ(bubbles.size(), 4);
        EXPECT_EQ(bubbles.at(0).message.body(), markup);
        EXPECT_EQ(bubbles.at(0).authorName, markup);
        // The message from the future (10 days after "now") still gets its own day chip.
        EXPECT_EQ(bubbles.at(0).dayLabel, u"20 мая"_s);
        EXPECT_EQ(bubbles.at(1).message.body(), marks);
        EXPECT_EQ(bubbles.at(2).quoteText, markup + u": "_s + markup);
        EXPECT_EQ(bubbles.at(2).message.body().size(), 10 * 1024);

        // 500 reactions from 500 nodes on one message: one group of 500.
        QList<Message> crowd;
        for (qint64 i = 0; i < 500; ++i)
            crowd << bubbleRow(100 + i, bubbleLocal(2, 12, 0).addSecs(i), [&](Message::Fields& row) {
                row.body = u"❤️"_s;
                row.fromNum = 0x20000000 + i;
                row.replyId = 1001;
            });
        crowd << bubbleRow(1, bubbleLocal(1, 10, 0));
        const QList<ChatBubble> crowded = buildBubbles(crowd, context);
        ASSERT_EQ(crowded.size(), 1);
        ASSERT_EQ(crowded.first().reactions.size(), 1);
        EXPECT_EQ(crowded.first().reactions.first().messages.size(), 500);
    }

} // namespace
} // namespace korvane
