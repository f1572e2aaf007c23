// The who-reacted sheet: its tabs and the tab it opens on, each row's title, avatar name,
// subtitle, relay chip and emoji, and the height of its list; blank and crowded reactions.

#include "features/chat/reaction_sheet_model.h"

#include "core/common/local_time.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr qint64 sheetOwnNum = 0x0000abcd;

    // A reaction of node `from` with `emoji`, `minute` minutes after 09:00 local time.
    Message sheetReaction(qint64 id, qint64 from, const QString& emoji, int minute,
        std::function<void(Message::Fields&)> fields = {})
    {
        Message::Fields row { .id = id,
            .packetId = 2000 + id,
            .fromNum = from,
            .toNum = 0xFFFFFFFF,
            .channelKey = u"longfast"_s,
            .body = emoji,
            .rxTime = QDateTime(QDate(2025, 5, 1), QTime(9, minute), Qt::LocalTime),
            .replyId = 77,
            .emoji = 1,
            .heardOnRadio = true };
        if (fields)
            fields(row);
        return Message(row);
    }

    QHash<qint64, Node> sheetNodes()
    {
        QHash<qint64, Node> nodes;
        nodes.insert(0x11, Node({ .num = 0x11, .longName = u"Башня"_s, .shortName = u"БШ"_s }));
        nodes.insert(0x22, Node({ .num = 0x22, .longName = u"<b>Дача</b>"_s, .shortName = u"ДЧ"_s }));
        // A row without a long name reads as its id.
        nodes.insert(0x33, Node({ .num = 0x33, .shortName = u"Ф"_s }));
        nodes.insert(sheetOwnNum, Node({ .num = sheetOwnNum, .longName = u"Василий"_s }));
        return nodes;
    }

    TEST(ReactionSheetTest, OneGroupOfOneHasOneTabWithoutEmoji)
    {
        const QList<ReactionGroup> groups
            = groupReactions({ sheetReaction(1, 0x11, u"👍"_s, 5, [](Message::Fields& row) {
                  row.rxSnr = 6.5;
                  row.rxRssi = -90;
              }) });
        ReactionSheetModel model;
        model.setWindowHeight(1000);
        model.open(groups, sheetNodes(), false, u"👍"_s);

        ASSERT_EQ(model.sheetTabs().size(), 1);
        EXPECT_EQ(model.tabs().first().toMap().value(u"text"_s).toString(), u"👍 1"_s);
        EXPECT_EQ(model.initialTab(), 0);
        EXPECT_FALSE(model.showEmoji());
        const ReactionSheetRow& row = model.sheetTabs()[0].rows[0];
        EXPECT_EQ(row.title, u"Башня"_s);
        EXPECT_EQ(row.shortName, u"БШ"_s);
        EXPECT_TRUE(row.subtitle.startsWith(u"!00000011 · 09:05 · RX"_s)) << row.subtitle.toStdString();
        EXPECT_EQ(model.listHeight(), 72 + 16);
    }

    TEST(ReactionSheetTest, TwoGroupsOpenOnTheTappedEmojiAfterTheAllTab)
    {
        // 👍 from one node, then ❤️ from three; the all-tab lists the four oldest first.
        const QList<Message> reactions = {
            sheetReaction(1, 0x11, u"👍"_s, 1),
            sheetReaction(2, 0x22, u"❤️"_s, 2),
            sheetReaction(3, 0x33, u"❤️"_s, 3),
            sheetReaction(4, 0x44, u"❤️"_s, 4),
        };
        const QList<ReactionGroup> groups = groupReactions(reactions);
        ReactionSheetModel model;
        model.setWindowHeight(1000);
        model.open(groups, sheetNodes(), false, u"❤️"_s);

        QStringList labels;
        for (const QVariant& tab : model.tabs())
            labels << tab.toMap().value(u"text"_s).toString();
        EXPECT_EQ(labels, (QStringList { u"Все 4"_s, u"👍 1"_s, u"❤️ 3"_s }));
        EXPECT_EQ(model.initialTab(), 2);
        EXPECT_TRUE(model.showEmoji());
        QStringList order;
        for (const ReactionSheetRow& row : model.sheetTabs()[0].rows)
            order << row.emoji + row.title;
        EXPECT_EQ(order,
            (QStringList { u"👍Башня"_s, u"❤️<b>Дача</b>"_s, u"❤️!00000033"_s, u"❤️!00000044"_s }));

        // 4 × 72 + 16, unless 60 % of the window is less; worked out again on a resize.
        EXPECT_EQ(model.listHeight(), 304);
        model.setWindowHeight(400);
        EXPECT_EQ(model.listHeight(), 240);

        struct {
            QString emoji;
            int tab;
        } const openings[] = { { u"👍"_s, 1 }, { u"❤️"_s, 2 }, { u"🔥"_s, 1 } };
        for (const auto& opening : openings) {
            EXPECT_EQ(reactionSheetInitialTab(groups, opening.emoji), opening.tab)
                << opening.emoji.toStdString();
        }
    }

    TEST(ReactionSheetTest, RowsNameTheSenderTheTimeAndTheSource)
    {
        const QList<Message> reactions = {
            // No node row: the id as title, no short name, no id repeated below.
            sheetReaction(1, 0x55, u"👍"_s, 1,
                [](Message::Fields& row) {
                    row.hopStart = 3;
                    row.hopLimit = 1;
                }),
            // A row without a long name: the same.
            sheetReaction(2, 0x33, u"👍"_s, 2),
            // The user's own reaction.
            sheetReaction(3, sheetOwnNum, u"👍"_s, 3, [](Message::Fields& row) { row.isOutgoing = true; }),
            // Known only from the mirror, relayed twice.
            sheetReaction(4, 0x11, u"👍"_s, 4,
                [](Message::Fields& row) {
                    row.heardOnRadio = false;
                    row.heardOnMirror = true;
                    row.mirrorId = 9001;
                    row.relayCount = 2;
                }),
        };
        const QList<ReactionSheetTab> tabs
            = reactionSheetTabs(groupReactions(reactions), sheetNodes(), true);
        ASSERT_EQ(tabs.size(), 1);
        const struct {
            QString title;
            QString shortName;
            QString subtitle;
            bool relayChip;
        } expected[] = {
            { u"!00000055"_s, {}, u"09:01 · RX · 2 хопа"_s, false },
            { u"!00000033"_s, u"Ф"_s, u"09:02 · RX"_s, false },
            { u"Василий"_s, {}, u"!0000abcd · 09:03 · TX"_s, false },
            { u"Башня"_s, u"БШ"_s, u"!00000011 · 09:04 · NET"_s, true },
        };
        ASSERT_EQ(tabs[0].rows.size(), std::size(expected));
        for (qsizetype i = 0; i < tabs[0].rows.size(); ++i) {
            SCOPED_TRACE(i);
            const ReactionSheetRow& row = tabs[0].rows[i];
            EXPECT_EQ(row.title, expected[i].title);
            EXPECT_EQ(row.shortName, expected[i].shortName);
            EXPECT_EQ(row.subtitle, expected[i].subtitle);
            EXPECT_EQ(row.relayChip, expected[i].relayChip);
        }

        // The mirror inactive: no relay chips at all.
        const QList<ReactionSheetTab> inactive
            = reactionSheetTabs(groupReactions(reactions), sheetNodes(), false);
        for (const ReactionSheetRow& row : inactive[0].rows)
            EXPECT_FALSE(row.relayChip);
    }

    TEST(ReactionSheetTest, BlankAndCrowdedReactions)
    {
        // Bodies blank after trimming make no tab; with one real group left, no all-tab either.
        const QList<ReactionGroup> groups = groupReactions({ sheetReaction(1, 0x11, u"  "_s, 1),
            sheetReaction(2, 0x22, u"\n"_s, 2), sheetReaction(3, 0x33, u" 🔥 "_s, 3) });
        const QList<ReactionSheetTab> tabs = reactionSheetTabs(groups, sheetNodes(), false);
        ASSERT_EQ(tabs.size(), 1);
        EXPECT_EQ(tabs[0].label, u"🔥"_s);
        EXPECT_EQ(reactionSheetInitialTab(groups, u"🔥"_s), 0);

        // 500 nodes on one message: the list is capped at 60 % of the window.
        QList<Message> crowd;
        for (int i = 0; i < 500; ++i)
            crowd << sheetReaction(100 + i, 0x1000 + i, u"👍"_s, i % 60);
        ReactionSheetModel model;
        model.setWindowHeight(700);
        model.open(groupReactions(crowd), sheetNodes(), false, u"👍"_s);
        EXPECT_EQ(model.maxRows(), 500);
        EXPECT_EQ(model.listHeight(), 420);
        EXPECT_EQ(model.rowsOf(0).size(), 500);
        EXPECT_TRUE(model.rowsOf(1).isEmpty());
    }

} // namespace
} // namespace korvane
