// The bubble list of a chat as the list view sees it: keyed by row id and brought up to date by
// inserts, removals and changes only. A new message also changes the neighbour whose place in
// the group moves and the quotes that now find their message; a reaction changes only the bubble
// it answers; the jump highlight ends after 1.2 s and an older jump's timer leaves a newer
// highlight alone.

#include "features/chat/chat_bubble_model.h"

#include "core/async/virtual_clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr qint64 bubbleModelSender = 0x20000002;

    // A text of bubbleModelSender received `minute` minutes after noon of 1 May.
    Message bubbleModelRow(qint64 id, int minute, std::optional<qint64> replyId = std::nullopt,
        const QString& body = {})
    {
        return Message({ .id = id,
            .packetId = 7000 + id,
            .fromNum = bubbleModelSender,
            .toNum = 0xFFFFFFFF,
            .channelKey = u"longfast"_s,
            .body = body.isEmpty() ? u"текст %1"_s.arg(id) : body,
            .rxTime = QDateTime(QDate(2025, 5, 1), QTime(12, 0), Qt::LocalTime).addSecs(minute * 60),
            .replyId = replyId,
            .heardOnRadio = true });
    }

    // What the model announced: "insert a-b", "remove a-b", "move a>b", "change a-b", and resets
    // and layout changes, which must never come.
    class BubbleModelEvents {
    public:
        explicit BubbleModelEvents(ChatBubbleModel& model)
        {
            QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                [this](const QModelIndex&, int first, int last) {
                    events << u"insert %1-%2"_s.arg(first).arg(last);
                });
            QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                [this](const QModelIndex&, int first, int last) {
                    events << u"remove %1-%2"_s.arg(first).arg(last);
                });
            QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model,
                [this](const QModelIndex&, int first, int, const QModelIndex&, int to) {
                    events << u"move %1>%2"_s.arg(first).arg(to);
                });
            QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                [this](const QModelIndex& from, const QModelIndex& to) {
                    events << u"change %1-%2"_s.arg(from.row()).arg(to.row());
                });
            QObject::connect(&model, &QAbstractItemModel::modelReset, &model,
                [this] { events << u"reset"_s; });
            QObject::connect(&model, &QAbstractItemModel::layoutChanged, &model,
                [this] { events << u"layout"_s; });
        }

        QStringList take() { return std::exchange(events, {}); }

    private:
        QStringList events;
    };

    QVariant bubbleRole(const ChatBubbleModel& model, int row, ChatBubbleModel::Role role)
    {
        return model.data(model.index(row), role);
    }

    TEST(ChatBubbleModelTest, ANewMessageRegroupsItsNeighbourWithoutAReset)
    {
        ChatBubbleModel model;
        model.setFeed({ bubbleModelRow(3, 4), bubbleModelRow(2, 2), bubbleModelRow(1, 0) }, {}, {});
        ASSERT_EQ(model.rowCount(), 3);
        EXPECT_TRUE(bubbleRole(model, 0, ChatBubbleModel::ShowAvatarRole).toBool());
        EXPECT_EQ(bubbleRole(model, 0, ChatBubbleModel::TopLeftRadiusRole).toInt(), 4);
        EXPECT_EQ(bubbleRole(model, 0, ChatBubbleModel::BottomLeftRadiusRole).toInt(), 16);
        EXPECT_EQ(bubbleRole(model, 0, ChatBubbleModel::GapBelowRole).toInt(), 4);

        BubbleModelEvents events(model);
        QSignalSpy counted(&model, &KeyedListModel::countChanged);
        model.setFeed({ bubbleModelRow(4, 6), bubbleModelRow(3, 4), bubbleModelRow(2, 2),
                          bubbleModelRow(1, 0) },
            {}, {});
        // The new bubble comes in below; the old newest one becomes a middle one and hands the
        // avatar down. The two older bubbles stay as they were.
        EXPECT_EQ(events.take(), (QStringList { u"insert 0-0"_s, u"change 1-1"_s }));
        EXPECT_EQ(counted.size(), 1);
        EXPECT_TRUE(bubbleRole(model, 0, ChatBubbleModel::ShowAvatarRole).toBool());
        EXPECT_FALSE(bubbleRole(model, 1, ChatBubbleModel::ShowAvatarRole).toBool());
        EXPECT_EQ(bubbleRole(model, 1, ChatBubbleModel::PositionRole).toInt(),
            int(BubblePos::middle));
        EXPECT_EQ(bubbleRole(model, 1, ChatBubbleModel::BottomLeftRadiusRole).toInt(), 4);
        EXPECT_EQ(bubbleRole(model, 1, ChatBubbleModel::GapBelowRole).toInt(), 1);

        // The same rows again announce nothing.
        model.setFeed({ bubbleModelRow(4, 6), bubbleModelRow(3, 4), bubbleModelRow(2, 2),
                          bubbleModelRow(1, 0) },
            {}, {});
        EXPECT_TRUE(events.take().isEmpty());
    }

    TEST(ChatBubbleModelTest, LoadedOlderMessagesFillTheQuotesThatWaitedForThem)
    {
        ChatBubbleModel model;
        // Bubble 5 answers message 1 (packet 7001), which is not loaded yet.
        model.setFeed({ bubbleModelRow(5, 40, 7001), bubbleModelRow(4, 30) }, {}, {});
        EXPECT_FALSE(bubbleRole(model, 0, ChatBubbleModel::QuoteLoadedRole).toBool());
        EXPECT_EQ(bubbleRole(model, 0, ChatBubbleModel::QuoteTextRole).toString(),
            u"Ответ на сообщение"_s);
        EXPECT_EQ(model.indexOfPacket(7001), -1);

        BubbleModelEvents events(model);
        model.setFeed({ bubbleModelRow(5, 40, 7001), bubbleModelRow(4, 30), bubbleModelRow(1, 0) },
            {}, {});
        // The day chip moves up to the newly oldest bubble as well.
        EXPECT_EQ(events.take(),
            (QStringList { u"change 0-0"_s, u"change 1-1"_s, u"insert 2-2"_s }));
        EXPECT_TRUE(bubbleRole(model, 1, ChatBubbleModel::DayLabelRole).toString().isEmpty());
        EXPECT_FALSE(bubbleRole(model, 2, ChatBubbleModel::DayLabelRole).toString().isEmpty());
        EXPECT_TRUE(bubbleRole(model, 0, ChatBubbleModel::QuoteLoadedRole).toBool());
        EXPECT_EQ(bubbleRole(model, 0, ChatBubbleModel::QuoteTextRole).toString(),
            u"!20000002: текст 1"_s);
        EXPECT_EQ(model.indexOfPacket(7001), 2);
    }

    TEST(ChatBubbleModelTest, AReactionChangesOnlyTheBubbleItAnswers)
    {
        ChatBubbleModel model;
        const QList<Message> rows = { bubbleModelRow(3, 40), bubbleModelRow(2, 20),
            bubbleModelRow(1, 0) };
        model.setFeed(rows, {}, {});
        BubbleModelEvents events(model);
        model.setFeed(QList<Message> { bubbleModelRow(9, 41, 7002, u"👍"_s) } + rows, {}, {});
        EXPECT_EQ(events.take(), QStringList { u"change 1-1"_s });
        EXPECT_EQ(model.rowCount(), 3);
        const QVariantList reactions
            = bubbleRole(model, 1, ChatBubbleModel::ReactionsRole).toList();
        ASSERT_EQ(reactions.size(), 1);
        EXPECT_EQ(reactions.first().toMap().value(u"emoji"_s).toString(), u"👍"_s);
        EXPECT_EQ(reactions.first().toMap().value(u"count"_s).toInt(), 1);
        EXPECT_EQ(model.indexOfPacket(7009), -1);
    }

    TEST(ChatBubbleModelTest, TheHighlightEndsAfterItsTimeAndANewerOneOutlivesAnOlderTimer)
    {
        VirtualClock clock;
        ChatBubbleModel model;
        model.setClock(clock);
        model.setFeed({ bubbleModelRow(3, 40), bubbleModelRow(2, 20), bubbleModelRow(1, 0) }, {}, {});
        BubbleModelEvents events(model);

        model.highlight(7001);
        EXPECT_EQ(model.highlightedPacketId(), 7001);
        EXPECT_TRUE(bubbleRole(model, 2, ChatBubbleModel::HighlightedRole).toBool());
        EXPECT_EQ(events.take(), QStringList { u"change 2-2"_s });

        clock.advance(std::chrono::milliseconds(600));
        model.highlight(7003);
        EXPECT_EQ(events.take(), (QStringList { u"change 0-0"_s, u"change 2-2"_s }));
        // The first jump's 1.2 s are over; the second highlight stays.
        clock.advance(std::chrono::milliseconds(700));
        EXPECT_EQ(model.highlightedPacketId(), 7003);
        EXPECT_TRUE(events.take().isEmpty());
        clock.advance(std::chrono::milliseconds(500));
        EXPECT_EQ(model.highlightedPacketId(), -1);
        EXPECT_FALSE(bubbleRole(model, 0, ChatBubbleModel::HighlightedRole).toBool());
        EXPECT_EQ(events.take(), QStringList { u"change 0-0"_s });
    }

    TEST(ChatBubbleModelTest, TheMentionColourOffTintsNothing)
    {
        ChatBubbleModel model;
        model.setOwnNum(0x99);
        model.setNodes({ { 0x99, Node({ .num = 0x99, .shortName = u"ВАСЯ"_s }) } });
        model.setMentionAccent(QColor(u"#00ff00"_s));
        model.setFeed({ bubbleModelRow(1, 0, std::nullopt, u"привет, вася!"_s) }, {}, {});
        EXPECT_TRUE(bubbleRole(model, 0, ChatBubbleModel::MentionRole).toBool());
        EXPECT_EQ(model.mentionAccent(), QColor(u"#00ff00"_s));

        BubbleModelEvents events(model);
        model.setMentionAccent(std::nullopt);
        EXPECT_FALSE(bubbleRole(model, 0, ChatBubbleModel::MentionRole).toBool());
        EXPECT_FALSE(model.mentionAccent().isValid());
        EXPECT_EQ(events.take(), QStringList { u"change 0-0"_s });
    }

} // namespace
} // namespace korvane
