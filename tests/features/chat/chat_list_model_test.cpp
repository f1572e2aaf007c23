#include "features/chat/chat_list_model.h"

#include "app/chat_providers.h"
#include "app/provider_container.h"

#include "chat_model_fixture.h"

#include "core/radio/journal.h"
#include "data/database/connection.h"

#include <QAbstractItemModelTester>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::broadcast;
    using test::ownNum;
    using test::resultOf;
    using test::waitUntil;

    class ChatListModelTest : public test::ChatModelFixture {
    protected:
        // "chat id|title|subtitle|unread" per row, with "|lock" for an encrypted direct chat.
        static QStringList summary(const ChatRowModel& model)
        {
            QStringList rows;
            for (const ChatRowModel::Row& row : model.rows())
                rows << row.chatId + u'|' + row.title + u'|' + row.subtitle + u'|'
                        + QString::number(row.unread) + (row.encrypted ? u"|lock"_s : u""_s);
            return rows;
        }
    };

    TEST_F(ChatListModelTest, RowsAndUnreadCountsFollowStoredMessagesAndReadMarkers)
    {
        prepare();
        ChatListModel model(*container);
        QAbstractItemModelTester channelsTester(
            model.channels(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QAbstractItemModelTester conversationsTester(
            model.conversations(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        forbidResets(*model.channels());
        forbidResets(*model.conversations());
        ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
        EXPECT_TRUE(model.isEmpty());

        resultOf(database()->storeChannels({ channel(0, "", meshtastic::Channel::PRIMARY),
            channel(1, "Семья", meshtastic::Channel::SECONDARY) }));
        addNode(7, u"Иван"_s, u"ИВ"_s, true);
        addNode(9, {}, u"X"_s, false);
        store({ { 1, 5, broadcast, u"longfast"_s }, { 2, 5, broadcast, u"семья"_s },
            { 3, 5, broadcast, u"семья"_s }, { 4, 7, ownNum },
            { 5, ownNum, 9, {}, true, true, u"ответ"_s },
            { 6, 5, broadcast, u"эфир"_s, false, false } });
        markRead(u"семья"_s, 2);

        const QStringList channels { u"longfast|LongFast|основной|1"_s,
            u"семья|Семья|канал 1|1"_s };
        const QStringList conversations { u"dm:9|!00000009|Вы: ответ|0"_s,
            u"dm:7|Иван|привет|1|lock"_s };
        EXPECT_TRUE(waitUntil([&] {
            return summary(*model.channels()) == channels
                && summary(*model.conversations()) == conversations && model.totalUnread() == 3;
        })) << summary(*model.channels()).join(u", "_s).toStdString()
            << " / " << summary(*model.conversations()).join(u", "_s).toStdString() << " / "
            << model.totalUnread();
        EXPECT_FALSE(model.isEmpty());
        EXPECT_EQ(model.conversations()->find(u"dm:7"_s)->shortName, u"ИВ"_s);

        // A new message brings its conversation to the top by a move, keeping its delegate.
        int moves = 0;
        QObject::connect(model.conversations(), &QAbstractItemModel::rowsMoved,
            model.conversations(), [&] { ++moves; });
        store({ { 7, 7, ownNum, {}, false, true, u"ещё"_s } });
        EXPECT_TRUE(waitUntil([&] {
            return summary(*model.conversations())
                == QStringList { u"dm:7|Иван|ещё|2|lock"_s, u"dm:9|!00000009|Вы: ответ|0"_s }
            && model.totalUnread() == 4;
        })) << summary(*model.conversations()).join(u", "_s).toStdString();
        EXPECT_EQ(moves, 1);

        // Reading up to the newest message clears the row and the total.
        markRead(u"dm:7"_s, 7);
        EXPECT_TRUE(waitUntil([&] {
            return model.conversations()->find(u"dm:7"_s)->unread == 0 && model.totalUnread() == 2;
        }));

        ASSERT_TRUE(test::runTask(model.deleteDirectTask(u"dm:9"_s)).finished);
        EXPECT_TRUE(waitUntil([&] { return model.conversations()->rowCount() == 1; }));
        EXPECT_TRUE(model.actionError().isEmpty());
        EXPECT_EQ(rowCount(*database(), u"messages"_s), 6);
    }

    // What one list announced: batches of rows applied, rows that moved, came or went, and the
    // rows announced as changed.
    struct Announced {
        int batches = 0;
        int structure = 0;
        QList<int> changedRows;
        // The connections end with the record.
        QObject context;

        explicit Announced(ChatRowModel& model)
        {
            QObject::connect(
                &model, &KeyedListModel::rowsAboutToApply, &context, [this] { ++batches; });
            for (auto signal :
                { &QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved })
                QObject::connect(&model, signal, &context, [this] { ++structure; });
            QObject::connect(
                &model, &QAbstractItemModel::rowsMoved, &context, [this] { ++structure; });
            QObject::connect(&model, &QAbstractItemModel::dataChanged, &context,
                [this](const QModelIndex& first, const QModelIndex& last) {
                    for (int row = first.row(); row <= last.row(); ++row)
                        changedRows << row;
                });
        }
    };

    // After a node database switch the counts of every chat arrive one by one: each touches its
    // own row, not the whole list (building every row again for each count cost the square of
    // the chats). A peer's new name still reaches its row.
    TEST_F(ChatListModelTest, ACountThatChangesTouchesItsOwnRowAlone)
    {
        prepare();
        resultOf(database()->storeChannels({ channel(0, "", meshtastic::Channel::PRIMARY) }));
        addNode(7, u"Иван"_s, u"ИВ"_s, true);
        store({ { 1, 5, broadcast, u"longfast"_s }, { 2, 9, ownNum }, { 3, 7, ownNum },
            { 4, 7, ownNum } });
        ChatListModel model(*container);
        forbidResets(*model.channels());
        forbidResets(*model.conversations());
        const QStringList conversations { u"dm:7|Иван|привет|2|lock"_s,
            u"dm:9|!00000009|привет|1"_s };
        ASSERT_TRUE(waitUntil([&] {
            return summary(*model.conversations()) == conversations && model.totalUnread() == 4;
        })) << summary(*model.conversations()).join(u", "_s).toStdString();

        const Announced channels(*model.channels());
        const Announced direct(*model.conversations());
        markRead(u"dm:7"_s, 4);
        EXPECT_TRUE(waitUntil([&] {
            return model.conversations()->find(u"dm:7"_s)->unread == 0 && model.totalUnread() == 2;
        }));
        EXPECT_EQ(summary(*model.conversations()),
            (QStringList { u"dm:7|Иван|привет|0|lock"_s, u"dm:9|!00000009|привет|1"_s }));
        EXPECT_EQ(direct.changedRows, QList<int> { 0 });
        EXPECT_EQ(direct.batches, 0);
        EXPECT_EQ(direct.structure, 0);
        EXPECT_EQ(channels.changedRows, QList<int> {});
        EXPECT_EQ(channels.batches, 0);

        resultOf(database()->updateOwner(7, u"Иван Петров"_s, u"ИП"_s, false));
        EXPECT_TRUE(waitUntil([&] {
            return summary(*model.conversations()).first() == u"dm:7|Иван Петров|привет|0|lock"_s;
        })) << summary(*model.conversations()).join(u", "_s).toStdString();
        EXPECT_EQ(model.conversations()->find(u"dm:7"_s)->shortName, u"ИП"_s);
    }

    // While the order is held, rows handed in wait for the release with the counts they were
    // made with; a count that changes meanwhile reaches them too, so the release does not bring
    // an older count back.
    TEST_F(ChatListModelTest, ACountChangedWhileTheOrderIsHeldSurvivesTheRelease)
    {
        prepare();
        store({ { 1, 7, ownNum }, { 2, 9, ownNum } });
        ChatListModel model(*container);
        forbidResets(*model.conversations());
        ASSERT_TRUE(waitUntil([&] {
            return summary(*model.conversations())
                == QStringList { u"dm:9|!00000009|привет|1"_s, u"dm:7|!00000007|привет|1"_s };
        })) << summary(*model.conversations()).join(u", "_s).toStdString();

        model.conversations()->setOrderHeld(true);
        store({ { 3, 7, ownNum, {}, false, true, u"ещё"_s } });
        EXPECT_TRUE(waitUntil([&] {
            const std::optional<ChatRowModel::Row> row = model.conversations()->find(u"dm:7"_s);
            return row->subtitle == u"ещё"_s && row->unread == 2;
        }));
        EXPECT_EQ(model.conversations()->rows().first().chatId, u"dm:9"_s);

        model.conversations()->setOrderHeld(false);
        EXPECT_EQ(summary(*model.conversations()),
            (QStringList { u"dm:7|!00000007|ещё|2"_s, u"dm:9|!00000009|привет|1"_s }));
    }

    TEST_F(ChatListModelTest, OnlyMirrorOnlyChannelsCanBeHidden)
    {
        prepare();
        resultOf(database()->storeChannels({ channel(0, "", meshtastic::Channel::PRIMARY) }));
        store({ { 1, 5, broadcast, u"longfast"_s }, { 2, 5, broadcast, u"эфир"_s, false, false },
            { 3, 5, broadcast, u"туризм"_s } });
        container->set(chatMirrorActiveProvider, true);
        ChatListModel model(*container);
        forbidResets(*model.channels());
        ASSERT_TRUE(waitUntil([&] { return model.channels()->rowCount() == 3; }));
        EXPECT_EQ(model.channels()->find(u"эфир"_s)->subtitle, u"только из зеркала"_s);

        // A radio channel is never hidden, and its messages stay.
        ASSERT_TRUE(test::runTask(model.hideChannelTask(u"longfast"_s)).finished);
        ASSERT_TRUE(test::runTask(model.hideChannelTask(u"эфир"_s)).finished);
        EXPECT_TRUE(waitUntil([&] {
            return summary(*model.channels())
                == QStringList { u"longfast|LongFast|основной|1"_s,
                       u"туризм|туризм|только из зеркала|1"_s };
        })) << summary(*model.channels()).join(u", "_s).toStdString();
        EXPECT_EQ(rowCount(*database(), u"messages"_s), 2);
        EXPECT_EQ(ChatListModel::location(u"dm:42"_s), u"/chat/dm%3A42"_s);
    }

    TEST_F(ChatListModelTest, FailedHideAndDeleteAreToastedAndJournalled)
    {
        prepare();
        resultOf(database()->storeChannels({ channel(0, "", meshtastic::Channel::PRIMARY) }));
        store({ { 1, 42, ownNum }, { 2, 5, broadcast, u"эфир"_s, false, false } });
        container->set(chatMirrorActiveProvider, true);
        ChatListModel model(*container);
        ASSERT_TRUE(waitUntil([&] {
            return model.conversations()->rowCount() == 1 && model.channels()->rowCount() == 2;
        }));
        // The database refuses to delete any message.
        resultOf(database()->database().run([](Connection& connection) {
            connection.execute(u"CREATE TRIGGER keep_messages BEFORE DELETE ON messages "
                               u"BEGIN SELECT RAISE(ABORT, 'удаление запрещено'); END"_s);
            return 0;
        }));

        struct Case {
            const char* name;
            std::function<QCoro::Task<void>()> run;
            QString prefix;
        };
        const Case cases[] = {
            { "delete", [&] { return model.deleteDirectTask(u"dm:42"_s); },
                u"Переписка не удалена: "_s },
            { "hide", [&] { return model.hideChannelTask(u"эфир"_s); }, u"Канал не скрыт: "_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(test::runTask(c.run()).finished);
            EXPECT_TRUE(model.actionError().startsWith(c.prefix))
                << model.actionError().toStdString();
            EXPECT_TRUE(model.actionError().contains(u"удаление запрещено"_s));
            ASSERT_FALSE(toastTexts().isEmpty());
            EXPECT_EQ(toastTexts().first(), model.actionError());
            EXPECT_EQ(journalTexts().last(), model.actionError());
            EXPECT_EQ(container->read(journalProvider)->lines().last().kind(), JournalKind::error);
        }
        // No message was lost.
        EXPECT_EQ(rowCount(*database(), u"messages"_s), 2);
        EXPECT_EQ(model.conversations()->rowCount(), 1);
    }

} // namespace
} // namespace korvane
