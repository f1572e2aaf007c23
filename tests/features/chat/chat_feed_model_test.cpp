#include "features/chat/chat_feed_model.h"

#include "app/chat_providers.h"
#include "app/node_providers.h"
#include "app/provider_container.h"
#include "app/service_providers.h"
#include "data/database/sql_expression.h"
#include "data/mesh/open_chats.h"

#include "chat_model_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::broadcast;
    using test::ownNum;
    using test::resultOf;
    using test::waitUntil;

    class ChatFeedModelTest : public test::ChatModelFixture {
    protected:
        // The row id of the stored message with `packetId`.
        qint64 rowIdOf(qint64 packetId)
        {
            for (const Message& message : resultOf(database()->messagesAfter(0, 10000)))
                if (message.packetId() == packetId)
                    return message.id();
            ADD_FAILURE() << "no message " << packetId;
            return -1;
        }

        // Texts 1 to `count` of node 5 on LongFast, each heard `id` seconds after base().
        void storeOnLongFast(qint64 count)
        {
            std::vector<test::StoredMessage> rows;
            for (qint64 id = 1; id <= count; ++id)
                rows.push_back({ id, 5, broadcast, u"longfast"_s });
            store(rows);
        }

        // LongFast with ten texts, read up to the second, and a model of it once it is ready.
        std::unique_ptr<ChatFeedModel> readUpToTheSecondOfTen()
        {
            prepare();
            storeOnLongFast(10);
            markRead(u"longfast"_s, 2);
            auto model = std::make_unique<ChatFeedModel>(*container, u"longfast"_s);
            EXPECT_TRUE(waitUntil([&] { return model->isReady() && model->unreadCount() == 8; }));
            return model;
        }
    };

    TEST(ChatFeedBadgeTest, TheUnreadBadgeStopsAt999)
    {
        const struct {
            qint64 count;
            QString text;
        } cases[] = { { 1, u"1"_s }, { 999, u"999"_s }, { 1000, u"999+"_s }, { 1234, u"999+"_s } };
        for (const auto& c : cases)
            EXPECT_EQ(ChatFeedModel::badgeText(c.count), c.text) << c.count;
    }

    TEST_F(ChatFeedModelTest, GrowsWithLoadOlderAndJumpsToAMessageNotLoadedYet)
    {
        prepare();
        std::vector<test::StoredMessage> rows;
        for (qint64 id = 1; id <= 250; ++id)
            rows.push_back({ id, 5, broadcast, u"longfast"_s });
        rows.push_back({ 251, 7, ownNum });
        store(rows);
        markRead(u"longfast"_s, 245);

        ChatFeedModel model(*container, u"longfast"_s);
        QAbstractItemModelTester tester(
            model.messages(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        forbidResets(*model.messages());
        ASSERT_TRUE(waitUntil(
            [&] { return model.messages()->rowCount() == 100 && model.unreadCount() == 5; }));
        EXPECT_FALSE(model.isDirect());
        EXPECT_EQ(model.title(), u"longfast"_s);
        EXPECT_EQ(model.messages()->rows().first().packetId(), 250);
        EXPECT_EQ(model.readMarker(), base().addSecs(245));
        EXPECT_TRUE(model.canLoadMore());

        // Older rows arrive below the loaded ones, in one insertion.
        QStringList inserted;
        QObject::connect(model.messages(), &QAbstractItemModel::rowsInserted, model.messages(),
            [&](const QModelIndex&, int first, int last) {
                inserted << u"%1..%2"_s.arg(first).arg(last);
            });
        model.loadOlder();
        ASSERT_TRUE(waitUntil([&] { return model.messages()->rowCount() == 200; }));
        EXPECT_EQ(model.feedLimit(), 200);
        EXPECT_EQ(inserted, QStringList { u"100..199"_s });

        // 241 messages at or after packet 10: the limit becomes at least 291 and loads it all.
        ASSERT_TRUE(test::runTask(model.jumpToTask(rowIdOf(10))).finished);
        EXPECT_GE(model.feedLimit(), 291);
        EXPECT_EQ(model.jumpPacketId(), 10);
        ASSERT_TRUE(waitUntil([&] { return model.messages()->rowCount() == 250; }));
        EXPECT_EQ(model.jumpIndex(), 240);
        EXPECT_FALSE(model.canLoadMore());
        model.loadOlder();
        EXPECT_EQ(model.feedLimit(), container->read(feedLimitProvider(u"longfast"_s)));
        model.consumeJump();
        EXPECT_EQ(model.jumpPacketId(), -1);
        EXPECT_EQ(model.jumpIndex(), -1);

        // A message of another chat, or one that is not stored, is no target here.
        const int limit = model.feedLimit();
        ASSERT_TRUE(test::runTask(model.jumpToTask(rowIdOf(251))).finished);
        ASSERT_TRUE(test::runTask(model.jumpToTask(99999)).finished);
        EXPECT_EQ(model.jumpPacketId(), -1);
        EXPECT_EQ(model.feedLimit(), limit);

        // Another chat id: its own feed, limit and counts; nothing of the channel stays.
        model.setChatId(u"dm:7"_s);
        EXPECT_EQ(model.messages()->rowCount(), 0);
        ASSERT_TRUE(waitUntil([&] { return model.messages()->rowCount() == 1; }));
        EXPECT_TRUE(model.isDirect());
        EXPECT_EQ(model.title(), u"!00000007"_s);
        EXPECT_EQ(model.feedLimit(), initialFeedLimit);
        EXPECT_FALSE(model.hasReadMarker());
        EXPECT_TRUE(waitUntil([&] { return model.unreadCount() == 1; }));
        EXPECT_FALSE(model.isMirrorActive());
    }

    TEST_F(ChatFeedModelTest, EntryLoadsTheUnreadAndKeepsTheVisitMarker)
    {
        prepare();
        std::vector<test::StoredMessage> rows;
        for (qint64 id = 1; id <= 400; ++id)
            rows.push_back({ id, 5, broadcast, u"longfast"_s });
        rows.push_back({ 401, ownNum, broadcast, u"longfast"_s, true });
        store(rows);
        markRead(u"longfast"_s, 100);

        ChatFeedModel model(*container, u"longfast"_s);
        EXPECT_FALSE(model.isReady());
        ASSERT_TRUE(waitUntil([&] { return model.isReady(); }));
        // 300 unread and 50 more, loaded before the feed calls itself ready.
        EXPECT_EQ(model.feedLimit(), 350);
        EXPECT_EQ(model.messages()->rowCount(), 350);
        EXPECT_EQ(model.unreadCount(), 300);
        EXPECT_EQ(model.visitReadMark(), base().addSecs(100));

        // Reading moves the stored marker forward only; the visit's marker stays.
        model.markSeen(base().addSecs(200));
        ASSERT_TRUE(waitUntil([&] { return model.unreadCount() == 200; }));
        model.markSeen(base().addSecs(150));
        // The newest row is the user's own: the newest received one is 400.
        model.markSeenFrom(0);
        ASSERT_TRUE(waitUntil([&] { return model.unreadCount() == 0; }));
        EXPECT_EQ(model.readMarker(), base().addSecs(400));
        EXPECT_EQ(model.visitReadMark(), base().addSecs(100));

        // A chat with few unread messages keeps its limit.
        model.setChatId(u"dm:7"_s);
        EXPECT_FALSE(model.isReady());
        ASSERT_TRUE(waitUntil([&] { return model.isReady(); }));
        EXPECT_EQ(model.feedLimit(), initialFeedLimit);
        EXPECT_FALSE(model.visitReadMark().isValid());
    }

    // Looks in quick succession each move the marker from the one the feed knows, which the
    // first write has not reached yet: the second, earlier one must not undo the first.
    TEST_F(ChatFeedModelTest, AnEarlierLookBeforeTheMarkerCaughtUpNeverMovesItBack)
    {
        const std::unique_ptr<ChatFeedModel> feed = readUpToTheSecondOfTen();
        ChatFeedModel& model = *feed;
        ASSERT_EQ(model.unreadCount(), 8);

        model.markSeen(base().addSecs(9));
        model.markSeen(base().addSecs(5));
        // Read after both writes, on the same database thread.
        EXPECT_EQ(resultOf(database()->readMark(u"chat.read.longfast"_s)),
            base().addSecs(9).toString(Qt::ISODateWithMs));
        ASSERT_TRUE(waitUntil([&] { return model.unreadCount() == 1; }));
        EXPECT_EQ(model.readMarker(), base().addSecs(9));
    }

    // What the reader saw counts read at once, before its write is stored and read back: a text
    // that comes into a chat open at its newest never shows as unread beside it for a frame.
    // The stored marker catching up later builds no count again, and a marker that could not be
    // stored is taken back.
    TEST_F(ChatFeedModelTest, ASavedMarkerCountsAtOnceAndAFailedOneIsTakenBack)
    {
        const std::unique_ptr<ChatFeedModel> feed = readUpToTheSecondOfTen();
        ChatFeedModel& model = *feed;
        ASSERT_EQ(model.unreadCount(), 8);

        model.markSeen(base().addSecs(9));
        // Before any event: the marker and the count against it (rebuilt, so loading) moved.
        EXPECT_EQ(model.readMarker(), base().addSecs(9));
        EXPECT_EQ(container->read(feedReadProvider(u"longfast"_s)).value(), base().addSecs(9));
        ASSERT_TRUE(waitUntil([&] { return model.unreadCount() == 1; }));
        const ProviderNode& count = unreadCountProvider(u"longfast"_s).nodeIn(*container);
        const quint64 built = count.generation();
        // The write is stored and read back before the text that follows it is counted.
        store({ { 11, 5, broadcast, u"longfast"_s } });
        ASSERT_TRUE(waitUntil([&] { return model.unreadCount() == 2; }));
        EXPECT_EQ(resultOf(database()->readMark(u"chat.read.longfast"_s)),
            base().addSecs(9).toString(Qt::ISODateWithMs));
        EXPECT_EQ(count.generation(), built);

        // A write that fails: the marker shown goes back to the one stored.
        resultOf(database()->database().execute(u"PRAGMA query_only = ON"_s));
        model.markSeen(base().addSecs(11));
        EXPECT_EQ(model.readMarker(), base().addSecs(11));
        ASSERT_TRUE(waitUntil([&] {
            return model.readMarker() == base().addSecs(9) && model.unreadCount() == 2;
        }));
        resultOf(database()->database().execute(u"PRAGMA query_only = OFF"_s));
        EXPECT_EQ(resultOf(database()->readMark(u"chat.read.longfast"_s)),
            base().addSecs(9).toString(Qt::ISODateWithMs));
    }

    TEST_F(ChatFeedModelTest, DraftOutlivesANodeDatabaseSwitch)
    {
        prepare();
        store({ { 1, 7, ownNum } });
        ChatFeedModel model(*container, u"dm:7"_s);
        ASSERT_TRUE(waitUntil([&] { return model.messages()->rowCount() == 1; }));
        model.setDraft(u"черновик"_s);

        switchTo(5);
        // The feed follows the new radio's database; the draft stays with the chat.
        ASSERT_TRUE(
            waitUntil([&] { return model.messages()->rowCount() == 0 && !model.isLoading(); }));
        EXPECT_EQ(model.draft(), u"черновик"_s);
        ChatFeedModel reopened(*container, u"dm:7"_s);
        EXPECT_EQ(reopened.draft(), u"черновик"_s);

        model.setChatId(u"longfast"_s);
        EXPECT_TRUE(model.draft().isEmpty());
        model.setChatId(u"dm:7"_s);
        EXPECT_EQ(model.draft(), u"черновик"_s);
        model.setDraft({});
        EXPECT_FALSE(container->read(chatDraftsProvider)->contains(u"dm:7"_s));
    }

    // Right after a switch of node database the feed still shows the radio's rows from before
    // until the new radio's come: a look at them then moves no marker of the new radio's. The
    // chat's count, followed since before the chat opened (as the chat list does), has the new
    // database read the marker before the rows, and the reader looks at the rows on screen as
    // soon as the marker is there.
    TEST_F(ChatFeedModelTest, RowsOfTheRadioBeforeASwitchMoveNoMarkerOfTheNewOne)
    {
        prepare();
        store({ { 1, 7, ownNum }, { 2, 7, ownNum } });
        ProviderSubscription list
            = container->listen(unreadCountProvider(u"dm:7"_s), [](const AsyncValue<qint64>&) {});
        ChatFeedModel model(*container, u"dm:7"_s);
        ASSERT_TRUE(waitUntil([&] { return model.isReady() && model.feedRowCount() == 2; }));
        std::optional<int> rowsSeen;
        ProviderSubscription look = container->listen(
            feedReadProvider(u"dm:7"_s), [&](const AsyncValue<std::optional<QDateTime>>& marker) {
                if (marker.hasValue() && active() == 5 && !rowsSeen) {
                    rowsSeen = model.feedRowCount();
                    model.markSeenFrom(0);
                }
            });

        switchTo(5);
        // The new radio has no such chat: its rows are none.
        ASSERT_TRUE(
            waitUntil([&] { return rowsSeen && model.feedRowCount() == 0 && model.isReady(); }));
        ASSERT_EQ(rowsSeen, 2);
        EXPECT_EQ(resultOf(database()->readMark(u"dm.read.7"_s)), std::nullopt);
        EXPECT_FALSE(model.hasReadMarker());
    }

    // A switch of node database while the entry looks up the first unread message on the radio
    // before, whose database sent no page yet: the entry starts again on the new radio's
    // database and the chat becomes ready there, with the new radio's rows and read state.
    TEST_F(ChatFeedModelTest, AnEntryUnderWayStartsAgainOnTheNewRadiosDatabase)
    {
        prepare();
        storeOnLongFast(700);
        markRead(u"longfast"_s, 100);
        // The count is known before the chat opens, as the chat list has it.
        ProviderSubscription list = container->listen(
            unreadCountProvider(u"longfast"_s), [](const AsyncValue<qint64>&) {});
        ASSERT_TRUE(waitUntil(
            [&] { return container->read(unreadCountProvider(u"longfast"_s)).valueOr(0) == 600; }));

        std::shared_ptr<QSemaphore> gate = holdDatabase();
        ChatFeedModel model(*container, u"longfast"_s);
        EXPECT_FALSE(model.isReady());
        switchTo(5);
        store({ { 1, 5, broadcast, u"longfast"_s }, { 2, 5, broadcast, u"longfast"_s } });
        gate->release();
        gate.reset();

        ASSERT_TRUE(waitUntil([&] { return model.isReady(); }));
        EXPECT_EQ(model.feedRowCount(), 2);
        EXPECT_FALSE(model.isHoldingRows());
        EXPECT_FALSE(model.visitReadMark().isValid());
        EXPECT_EQ(model.unreadCount(), 2);
    }

    // The rows a screen shows are noted as seen for the alerts under the node database they came
    // from: right after a switch of node database the rows still on screen are the radio's from
    // before, and the new radio's rows of the same ids, which the user has not seen, stay news.
    TEST_F(ChatFeedModelTest, RowsOfTheRadioBeforeASwitchAreNotSeenRowsOfTheNewOne)
    {
        prepare();
        store({ { 1, 7, ownNum }, { 2, 7, ownNum } });
        const std::shared_ptr<OpenChats> open = container->read(openChatsProvider);
        ProviderSubscription list
            = container->listen(unreadCountProvider(u"dm:7"_s), [](const AsyncValue<qint64>&) {});
        ChatFeedModel model(*container, u"dm:7"_s);
        ASSERT_TRUE(waitUntil([&] { return model.isReady() && model.feedRowCount() == 2; }));
        const QString before = database()->path();
        QList<qint64> ids;
        for (const Message& row : model.messages()->rows())
            ids << row.id();
        model.markSeenRange(0, 1);
        for (const qint64 id : std::as_const(ids))
            EXPECT_TRUE(open->wasSeen(before, u"dm:7"_s, id)) << id;

        std::optional<int> rowsSeen;
        ProviderSubscription look = container->listen(
            feedReadProvider(u"dm:7"_s), [&](const AsyncValue<std::optional<QDateTime>>& marker) {
                if (marker.hasValue() && active() == 5 && !rowsSeen) {
                    rowsSeen = model.feedRowCount();
                    model.markSeenRange(0, *rowsSeen - 1);
                }
            });
        switchTo(5);
        ASSERT_TRUE(
            waitUntil([&] { return rowsSeen && model.feedRowCount() == 0 && model.isReady(); }));
        ASSERT_EQ(rowsSeen, 2);
        const QString after = database()->path();
        ASSERT_NE(after, before);
        for (const qint64 id : std::as_const(ids))
            EXPECT_FALSE(open->wasSeen(after, u"dm:7"_s, id)) << id;
    }

    TEST_F(ChatFeedModelTest, MirrorOnlyRowsShowWhileTheMirrorIsActive)
    {
        prepare();
        store({ { 1, 5, broadcast, u"longfast"_s },
            { 2, 5, broadcast, u"longfast"_s, false, false } });
        ChatFeedModel model(*container, u"longfast"_s);
        ASSERT_TRUE(waitUntil([&] { return model.messages()->rowCount() == 1; }));
        EXPECT_FALSE(model.isMirrorActive());
        container->set(chatMirrorActiveProvider, true);
        EXPECT_TRUE(model.isMirrorActive());
        ASSERT_TRUE(waitUntil([&] { return model.messages()->rowCount() == 2; }));
        EXPECT_EQ(model.messages()->rows().first().packetId(), 2);
    }

    // More unread messages than a first load holds: the feed starts at the first of them, with
    // the divider above it, and only what is then on screen, in order, counts as read.
    TEST_F(ChatFeedModelTest, EntryBeyondTheFirstLoadStartsAtTheFirstUnread)
    {
        prepare();
        std::vector<test::StoredMessage> rows;
        for (qint64 id = 1; id <= 1000; ++id)
            rows.push_back({ id, 5, broadcast, u"longfast"_s });
        rows.push_back({ 1001, 42, ownNum });
        rows.push_back({ 1002, 42, ownNum });
        store(rows);
        markRead(u"longfast"_s, 200);

        // 800 unread: 50 read ones above the first of them and 100 from it down.
        ChatFeedModel channel(*container, u"longfast"_s);
        forbidResets(*channel.messages());
        ASSERT_TRUE(waitUntil([&] { return channel.isReady(); }));
        EXPECT_EQ(channel.unreadCount(), 800);
        EXPECT_EQ(channel.feedLimit(), initialFeedLimit);
        EXPECT_TRUE(channel.isHoldingRows());
        EXPECT_FALSE(channel.reachesNewest());
        EXPECT_TRUE(channel.canLoadMore());
        const QList<ChatBubble>& bubbles = channel.bubbles()->bubbles();
        ASSERT_EQ(bubbles.size(), 150);
        EXPECT_EQ(bubbles.first().message.packetId(), 300);
        EXPECT_EQ(bubbles.last().message.packetId(), 151);
        EXPECT_TRUE(bubbles.at(99).newDivider);
        EXPECT_EQ(bubbles.at(99).message.packetId(), 201);

        // Rows further down seen first count for nothing while those above them were not.
        channel.markSeenRange(5, 15);
        channel.markSeenRange(90, 99);
        ASSERT_TRUE(waitUntil([&] { return channel.unreadCount() == 790; }));
        channel.markSeenRange(15, 90);
        ASSERT_TRUE(waitUntil([&] { return channel.unreadCount() == 705; }));
        EXPECT_EQ(channel.readMarker(), base().addSecs(295));
        EXPECT_EQ(channel.visitReadMark(), base().addSecs(200));

        // Scrolled down to its end: the next rows come in below.
        channel.loadNewer();
        ASSERT_TRUE(waitUntil([&] { return channel.feedRowCount() == 250; }));
        EXPECT_EQ(channel.bubbles()->bubbles().first().message.packetId(), 400);
        // The jump-to-bottom button: the newest messages, all read.
        channel.showNewest();
        ASSERT_TRUE(waitUntil([&] {
            return !channel.isHoldingRows() && channel.reachesNewest()
                && channel.bubbles()->bubbles().first().message.packetId() == 1000;
        }));
        channel.markSeenFrom(0);
        ASSERT_TRUE(waitUntil([&] { return channel.unreadCount() == 0; }));

        // Never read: ready at once with no visit mark; the first report stores the mark.
        ChatFeedModel direct(*container, u"dm:42"_s);
        ASSERT_TRUE(waitUntil([&] { return direct.isReady(); }));
        EXPECT_FALSE(direct.visitReadMark().isValid());
        EXPECT_FALSE(direct.hasReadMarker());
        EXPECT_FALSE(resultOf(database()->readMark(u"dm.read.42"_s)));
        direct.markSeenRange(0, 1);
        EXPECT_TRUE(waitUntil([&] { return direct.unreadCount() == 0; }));
        // In the radio's own node database; the marker every radio shared stays unwritten.
        EXPECT_EQ(resultOf(database()->readMark(u"dm.read.42"_s)),
            base().addSecs(1002).toString(Qt::ISODateWithMs));
        EXPECT_FALSE(resultOf(appDb()->getSetting(u"dm.read.42"_s)));
        EXPECT_FALSE(direct.visitReadMark().isValid());
    }

    // The rows of `model`: "packet id" with "f" when filtered and "c" when collapsed.
    QStringList shown(ChatFeedModel& model)
    {
        QStringList out;
        ChatMessageModel& rows = *model.messages();
        for (int i = 0; i < rows.rowCount(); ++i) {
            const QModelIndex at = rows.index(i);
            out << rows.data(at, ChatMessageModel::PacketIdRole).toString()
                    + (rows.data(at, ChatMessageModel::IsFilteredRole).toBool() ? u"f"_s : u""_s)
                    + (rows.data(at, ChatMessageModel::IsCollapsedRole).toBool() ? u"c"_s : u""_s);
        }
        return out;
    }

    TEST_F(ChatFeedModelTest, IgnoredNodesThenTheWordFilterShapeTheFeed)
    {
        prepare();
        addNode(5, u"Игнор"_s, u"ИГ"_s, true, { .isIgnored = true });
        addNode(6, u"Сосед"_s, u"СО"_s, true);
        // Newest first: 6 own "спам", 5 ignored reaction, 4 ignored text, 3 and 2 filtered, 1.
        store({ { 1, 6, broadcast, u"longfast"_s, false, true, u"добрый день"_s },
            { 2, 6, broadcast, u"longfast"_s, false, true, u"спам раз"_s },
            { 3, 6, broadcast, u"longfast"_s, false, true, u"СПАМ два"_s },
            { 4, 5, broadcast, u"longfast"_s, false, true, u"от игнора"_s },
            { 5, 5, broadcast, u"longfast"_s, false, true, u"👍"_s, 1, 1 },
            { 6, ownNum, broadcast, u"longfast"_s, true, true, u"спам свой"_s } });
        setSetting(u"messages.filter.on"_s, u"true"_s);
        setSetting(u"messages.filter.words"_s, u"[\"спам\"]"_s);

        ChatFeedModel model(*container, u"longfast"_s);
        forbidResets(*model.messages());
        ASSERT_TRUE(waitUntil([&] {
            return model.isReady() && model.isFilterAvailable() && model.filteredCount() == 2
                && shown(model).size() == 2;
        })) << shown(model).join(u' ').toStdString();
        EXPECT_EQ(shown(model), (QStringList { u"6"_s, u"1"_s }));
        EXPECT_EQ(model.feedRowCount(), 6);
        EXPECT_TRUE(model.isFilterBadgeVisible());
        EXPECT_EQ(model.showFilteredText(), u"Показать 2 отфильтрованных"_s);
        EXPECT_EQ(model.filterHereText(), u"Отключить фильтрацию"_s);

        model.toggleShowFiltered();
        EXPECT_EQ(shown(model), (QStringList { u"6"_s, u"3f"_s, u"2f"_s, u"1"_s }));
        EXPECT_FALSE(model.isFilterBadgeVisible());
        EXPECT_EQ(model.showFilteredText(), u"Скрыть 2 отфильтрованных"_s);

        // Shown collapsed: the ignored node's text, never its reaction.
        setSetting(u"messages.showIgnored"_s, u"true"_s);
        ASSERT_TRUE(waitUntil([&] { return shown(model).size() == 5; }));
        EXPECT_EQ(shown(model), (QStringList { u"6"_s, u"4c"_s, u"3f"_s, u"2f"_s, u"1"_s }));

        // Off here: nothing marked, no badge, the menu offers to switch it on again.
        setSetting(u"messages.filter.offChats"_s, u"[\"longfast\"]"_s);
        ASSERT_TRUE(waitUntil([&] { return model.isFilterOffHere(); }));
        EXPECT_EQ(shown(model), (QStringList { u"6"_s, u"4c"_s, u"3"_s, u"2"_s, u"1"_s }));
        EXPECT_EQ(model.filteredCount(), 0);
        EXPECT_TRUE(model.showFilteredText().isEmpty());
        EXPECT_EQ(model.filterHereText(), u"Включить фильтрацию"_s);
        EXPECT_FALSE(model.isFilterBadgeVisible());

        // The filter switched off as a whole takes the menu away.
        setSetting(u"messages.filter.on"_s, u"false"_s);
        ASSERT_TRUE(waitUntil([&] { return !model.isFilterAvailable(); }));
    }

    // A text heard moves its sender's signal, battery and last heard time: the bubbles show none
    // of it, and are not built again for it. A new name, or a node ignored, still reaches them.
    TEST_F(ChatFeedModelTest, BubblesFollowWhatTheyShowOfTheNodesOnly)
    {
        prepare();
        addNode(5, u"Сосед"_s, u"СО"_s, true);
        addNode(6, u"Другой"_s, u"ДР"_s, true);
        store({ { 1, 5, broadcast, u"longfast"_s }, { 2, 6, broadcast, u"longfast"_s } });

        ChatFeedModel model(*container, u"longfast"_s);
        const auto authors = [&] {
            QStringList names;
            for (const ChatBubble& bubble : model.bubbles()->bubbles())
                names << bubble.authorName;
            return names;
        };
        ASSERT_TRUE(waitUntil([&] { return model.isReady() && authors().size() == 2; }));
        EXPECT_EQ(authors(), (QStringList { u"Другой"_s, u"Сосед"_s }));

        // Every node row, read again after each write to them: once it has seen a write, the
        // feed's own reading, started no later, has come too.
        int fullReads = 0;
        const ProviderSubscription nodes = container->listen(
            nodesProvider, [&](const AsyncValue<QList<Node>>&) { ++fullReads; }, true);
        ASSERT_TRUE(waitUntil([&] { return container->read(nodesProvider).hasValue(); }));
        QSignalSpy rebuilt(model.bubbles(), &ChatBubbleModel::rebuilt);

        struct Case {
            const char* name;
            qint64 num;
            NodesCompanion change;
            bool rebuilt;
            QStringList authors;
        };
        const Case cases[] = {
            { "heard again", 5,
                { .lastHeard = base().addSecs(60),
                    .snr = std::optional<double>(6.25),
                    .hopsAway = std::optional<qint64>(1),
                    .batteryLevel = std::optional<qint64>(80) },
                false, { u"Другой"_s, u"Сосед"_s } },
            { "renamed", 5, { .longName = u"Соседка"_s }, true, { u"Другой"_s, u"Соседка"_s } },
            { "ignored", 6, { .isIgnored = true }, true, { u"Соседка"_s } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const int before = fullReads;
            rebuilt.clear();
            resultOf(database()->database().update(NodesTable(), c.change,
                SqlExpression::equal(
                    SqlExpression::column(NodesTable::num), SqlExpression::value(c.num))));
            ASSERT_TRUE(waitUntil([&] { return fullReads > before; }));
            ASSERT_TRUE(waitUntil([&] { return authors() == c.authors; }))
                << authors().join(u' ').toStdString();
            EXPECT_EQ(!rebuilt.isEmpty(), c.rebuilt);
        }
    }

    TEST_F(ChatFeedModelTest, FilterHereTogglesTheStoredList)
    {
        prepare();
        setSetting(u"messages.filter.on"_s, u"true"_s);
        const QString key = u"messages.filter.offChats"_s;
        struct Case {
            const char* name;
            QString stored;
            QString after;
        };
        // The model still sees the filter on here while the stored list changes under it.
        const Case cases[] = {
            { "empty", u""_s, u"[\"longfast\"]"_s },
            { "broken", u"{нет"_s, u"[\"longfast\"]"_s },
            { "twice", u"[\"longfast\",\"x\",\"longfast\"]"_s, u"[\"x\",\"longfast\"]"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            resultOf(saveSetting(*container, key, u"[]"_s));
            ChatFeedModel model(*container, u"longfast"_s);
            // The list the previous case left may still be on its way to the model.
            ASSERT_TRUE(
                waitUntil([&] { return model.isFilterAvailable() && !model.isFilterOffHere(); }));
            // Not awaited: the toggle's own read comes after it on the same database.
            database()->setSetting(key, c.stored);
            ASSERT_TRUE(test::runTask(model.toggleFilterHereTask()).finished);
            EXPECT_EQ(resultOf(appDb()->getSetting(key)), c.after);
            ASSERT_TRUE(waitUntil([&] { return model.isFilterOffHere(); }));
            // And on again: the chat leaves the list, the others stay.
            ASSERT_TRUE(test::runTask(model.toggleFilterHereTask()).finished);
            EXPECT_EQ(resultOf(appDb()->getSetting(key)),
                c.after == u"[\"x\",\"longfast\"]"_s ? u"[\"x\"]"_s : u"[]"_s);
        }
    }

    TEST_F(ChatFeedModelTest, WritingIsBlockedWhereNothingCanBeSent)
    {
        prepare();
        resultOf(database()->storeChannels({ channel(0, "", meshtastic::Channel::PRIMARY) }));
        addNode(7, u"С ключом"_s, u"К"_s, true);
        addNode(8, u"Без ключа"_s, u"Б"_s, false);
        addNode(9, u"Закрыт"_s, u"З"_s, true, { .isUnmessagable = true });
        addNode(10, u"Новый ключ"_s, u"Н"_s, true,
            { .newPublicKey = std::optional<QByteArray>(QByteArray(32, 'n')) });
        const QString mirrorOnly = u"Канал есть только в зеркале — писать в него нельзя."_s;
        const QString noKey
            = u"Нет публичного ключа ноды — писать можно будет, когда придёт её NodeInfo."_s;
        struct Case {
            QString chatId;
            QString title;
            QString block;
            bool encrypted;
            bool mismatch;
        };
        const Case cases[] = {
            { u"longfast"_s, u"LongFast"_s, {}, false, false },
            { u"эфир"_s, u"эфир"_s, mirrorOnly, false, false },
            // Too large for a node number: a channel key, never node 1215752191.
            { u"dm:99999999999"_s, u"dm:99999999999"_s, mirrorOnly, false, false },
            { u"dm:7"_s, u"С ключом"_s, {}, true, false },
            { u"dm:8"_s, u"Без ключа"_s, noKey, false, false },
            { u"dm:42"_s, u"!0000002a"_s, noKey, false, false },
            { u"dm:9"_s, u"Закрыт"_s, u"Нода не принимает личные сообщения."_s, false, false },
            { u"dm:10"_s, u"Новый ключ"_s, {}, true, true },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.chatId.toStdString());
            ChatFeedModel model(*container, c.chatId);
            ASSERT_TRUE(waitUntil([&] { return model.isReady() && model.title() == c.title; }))
                << model.title().toStdString();
            EXPECT_EQ(model.writeBlock(), c.block);
            EXPECT_EQ(model.canWrite(), c.block.isEmpty());
            EXPECT_EQ(model.isEncrypted(), c.encrypted);
            EXPECT_EQ(model.hasKeyMismatch(), c.mismatch);
        }
        EXPECT_EQ(ChatFeedModel(*container, u"dm:99999999999"_s).peerNum(), -1);
    }

    TEST_F(ChatFeedModelTest, ChangingTheChatStartsAFreshVisit)
    {
        prepare();
        store({ { 1, 7, ownNum }, { 2, 5, broadcast, u"longfast"_s } });
        markRead(u"dm:7"_s, 0);
        const std::shared_ptr<OpenChats> open = container->read(openChatsProvider);
        {
            ChatFeedModel model(*container, u"dm:7"_s);
            EXPECT_TRUE(open->isOpen(u"dm:7"_s));
            ASSERT_TRUE(waitUntil([&] { return model.isReady() && model.feedRowCount() == 1; }));
            EXPECT_EQ(model.visitReadMark(), base());
            model.replyTo(model.messages()->rows().first().id());
            EXPECT_TRUE(model.hasReplyTarget());
            EXPECT_EQ(model.replyAuthor(), u"!00000007"_s);
            EXPECT_EQ(model.replyBody(), u"привет"_s);
            model.setShowFiltered(true);

            model.setChatId(u"longfast"_s);
            EXPECT_FALSE(open->isOpen(u"dm:7"_s));
            EXPECT_TRUE(open->isOpen(u"longfast"_s));
            EXPECT_FALSE(model.hasReplyTarget());
            EXPECT_FALSE(model.isReady());
            EXPECT_FALSE(model.visitReadMark().isValid());
            EXPECT_TRUE(model.showFiltered());
            ASSERT_TRUE(waitUntil([&] { return model.isReady(); }));

            // A second screen of the same chat keeps it open when the first one goes.
            ChatFeedModel second(*container, u"longfast"_s);
            EXPECT_EQ(open->count(u"longfast"_s), 2);
        }
        EXPECT_FALSE(open->isOpen(u"longfast"_s));
    }

    // The model counts as a screen of its chat only while its page is on screen; a chat
    // changed while the page is hidden is registered when the page shows again.
    TEST_F(ChatFeedModelTest, OnlyAPageOnScreenCountsItsChatAsOpen)
    {
        prepare();
        const std::shared_ptr<OpenChats> open = container->read(openChatsProvider);
        ChatFeedModel model(*container, u"dm:7"_s);
        QSignalSpy changes(&model, &ChatFeedModel::shownChanged);
        EXPECT_TRUE(model.isShown());
        EXPECT_TRUE(open->isOpen(u"dm:7"_s));

        model.setShown(false);
        EXPECT_FALSE(open->isOpen(u"dm:7"_s));
        model.setChatId(u"longfast"_s);
        EXPECT_FALSE(open->isOpen(u"longfast"_s));
        model.setShown(false);
        EXPECT_EQ(changes.count(), 1);

        model.setShown(true);
        EXPECT_EQ(open->count(u"longfast"_s), 1);
        EXPECT_FALSE(open->isOpen(u"dm:7"_s));
        model.setShown(true);
        EXPECT_EQ(open->count(u"longfast"_s), 1);
        EXPECT_EQ(changes.count(), 2);
    }

    // The chat's unread count knows of the screen while the page is in its window, whether the
    // user is in front of it or works in another window; a page that leaves its window, and a
    // model that goes while its page is there, let go of it.
    TEST_F(ChatFeedModelTest, APageInItsWindowTellsTheCountItShowsTheChat)
    {
        prepare();
        const auto onScreen = [&] { return container->read(chatOnScreenProvider(u"dm:7"_s)); };
        {
            ChatFeedModel model(*container, u"dm:7"_s);
            ASSERT_TRUE(waitUntil([&] { return model.isReady(); }));
            EXPECT_TRUE(onScreen().has_value());
            model.setShown(false);
            EXPECT_TRUE(onScreen().has_value());
            model.setInWindow(false);
            EXPECT_FALSE(onScreen().has_value());
            model.setInWindow(true);
            EXPECT_TRUE(onScreen().has_value());
        }
        EXPECT_FALSE(onScreen().has_value());
    }

    // A list away from the newest message holds its rows: new messages stay out of the feed
    // (only the unread count follows them) until the reader comes down for them, and at the
    // newest end the feed follows the newest messages again. The feed never shows itself as
    // loading on the way.
    TEST_F(ChatFeedModelTest, AHeldFeedLetsNewMessagesWaitBelowIt)
    {
        prepare();
        storeOnLongFast(150);
        markRead(u"longfast"_s, 150);

        ChatFeedModel model(*container, u"longfast"_s);
        forbidResets(*model.messages());
        ASSERT_TRUE(waitUntil([&] { return model.isReady() && model.feedRowCount() == 100; }));
        bool showedLoading = false;
        QObject::connect(&model, &ChatFeedModel::feedChanged, &model,
            [&] { showedLoading = showedLoading || model.isLoading(); });
        const auto newest = [&] { return model.messages()->rows().constFirst().packetId(); };
        const auto oldest = [&] { return model.messages()->rows().constLast().packetId(); };
        const auto arrive = [&](qint64 first, qint64 last) {
            std::vector<test::StoredMessage> arriving;
            for (qint64 id = first; id <= last; ++id)
                arriving.push_back({ id, 5, broadcast, u"longfast"_s });
            store(arriving);
        };

        model.holdRows();
        ASSERT_TRUE(waitUntil([&] { return model.isHoldingRows(); }));
        arrive(151, 170);
        ASSERT_TRUE(waitUntil([&] { return model.unreadCount() == 20 && !model.reachesNewest(); }));
        EXPECT_EQ(newest(), 150);
        EXPECT_EQ(oldest(), 51);

        // The reader comes near the end of the rows held: the next ones come in below.
        model.loadNewer();
        ASSERT_TRUE(waitUntil([&] { return newest() == 170 && model.reachesNewest(); }));
        EXPECT_EQ(oldest(), 51);
        EXPECT_EQ(model.feedRowCount(), 120);

        // At the newest end: the newest messages are followed again, as many as were loaded.
        model.followNewest();
        ASSERT_TRUE(waitUntil([&] { return !model.isHoldingRows() && model.feedLimit() == 120; }));
        EXPECT_EQ(oldest(), 51);
        arrive(171, 171);
        ASSERT_TRUE(waitUntil([&] { return newest() == 171 && oldest() == 52; }));
        EXPECT_FALSE(showedLoading);

        // Older rows come in above a held range too.
        model.holdRows();
        ASSERT_TRUE(waitUntil([&] { return model.isHoldingRows(); }));
        model.loadOlder();
        ASSERT_TRUE(waitUntil([&] { return oldest() == 1; }));
        EXPECT_FALSE(model.canLoadMore());
        EXPECT_EQ(model.feedRowCount(), 171);

        // At the end of held rows that stop short of the newest message (texts came below them
        // faster than steps are read): the rows below come in and the feed follows the newest
        // messages at once, keeping every row it had.
        arrive(172, 180);
        ASSERT_TRUE(waitUntil([&] { return !model.reachesNewest(); }));
        EXPECT_EQ(newest(), 171);
        model.followNewest();
        ASSERT_TRUE(waitUntil([&] { return !model.isHoldingRows() && newest() == 180; }));
        EXPECT_EQ(oldest(), 1);
        EXPECT_TRUE(model.reachesNewest());
        arrive(181, 181);
        ASSERT_TRUE(waitUntil([&] { return newest() == 181; }));
        EXPECT_EQ(oldest(), 1);
        EXPECT_FALSE(showedLoading);
    }

    // The rows a held feed shows belong to one node database and one selection of rows: another
    // radio's database, with rows of the same ids, starts the chat afresh, and the mirror's rows
    // go with the mirror.
    TEST_F(ChatFeedModelTest, AFeedOfAnotherSourceStartsAfresh)
    {
        prepare();
        std::vector<test::StoredMessage> rows;
        for (qint64 id = 1; id <= 150; ++id)
            rows.push_back({ id, 5, broadcast, u"longfast"_s, false, id % 10 != 0 });
        store(rows);
        markRead(u"longfast"_s, 150);
        container->set(chatMirrorActiveProvider, true);

        ChatFeedModel model(*container, u"longfast"_s);
        QSignalSpy restarted(&model, &ChatFeedModel::restarted);
        ASSERT_TRUE(waitUntil([&] { return model.isReady() && model.feedRowCount() == 100; }));
        model.holdRows();
        ASSERT_TRUE(waitUntil([&] { return model.isHoldingRows(); }));

        // The mirror's rows go, and the range with them.
        container->set(chatMirrorActiveProvider, false);
        ASSERT_TRUE(waitUntil([&] {
            return restarted.count() == 1 && model.isReady() && model.feedRowCount() == 100;
        }));
        EXPECT_FALSE(model.isHoldingRows());
        for (const Message& row : model.messages()->rows())
            EXPECT_NE(row.packetId() % 10, 0) << row.packetId();
        EXPECT_EQ(restarted.count(), 1);

        model.holdRows();
        ASSERT_TRUE(waitUntil([&] { return model.isHoldingRows(); }));
        switchTo(5);
        std::vector<test::StoredMessage> theirs;
        for (qint64 id = 1; id <= 30; ++id)
            theirs.push_back({ 500 + id, 6, broadcast, u"longfast"_s, false, true, u"другое"_s });
        store(theirs);
        ASSERT_TRUE(waitUntil([&] { return model.feedRowCount() == 30 && model.isReady(); }));
        EXPECT_EQ(restarted.count(), 2);
        EXPECT_FALSE(model.isHoldingRows());
        ASSERT_EQ(model.messages()->rowCount(), 30);
        for (const Message& row : model.messages()->rows())
            EXPECT_EQ(row.body(), u"другое"_s);
        EXPECT_EQ(model.bubbles()->rowCount(), 30);
    }

    // Back at a chat left at its newest message, the visit starts again from the read mark as it
    // stands: the divider goes above the first message that came meanwhile.
    TEST_F(ChatFeedModelTest, EnteringAgainTakesTheReadMarkAsItStands)
    {
        prepare();
        store({ { 1, 5, broadcast, u"longfast"_s }, { 2, 5, broadcast, u"longfast"_s } });
        markRead(u"longfast"_s, 1);
        ChatFeedModel model(*container, u"longfast"_s);
        model.enterAgain();
        ASSERT_TRUE(waitUntil([&] { return model.isReady(); }));
        EXPECT_EQ(model.visitReadMark(), base().addSecs(1));

        model.markSeenFrom(0);
        ASSERT_TRUE(waitUntil([&] { return model.unreadCount() == 0; }));
        store({ { 3, 5, broadcast, u"longfast"_s }, { 4, 5, broadcast, u"longfast"_s } });
        ASSERT_TRUE(waitUntil([&] { return model.unreadCount() == 2; }));
        EXPECT_EQ(model.visitReadMark(), base().addSecs(1));
        QSignalSpy ready(&model, &ChatFeedModel::readyChanged);
        model.enterAgain();
        // Not ready, then ready again (at once here: the mark and the count are known).
        ASSERT_TRUE(waitUntil([&] { return model.isReady(); }));
        EXPECT_EQ(ready.count(), 2);
        EXPECT_EQ(model.visitReadMark(), base().addSecs(2));
        const QList<ChatBubble>& bubbles = model.bubbles()->bubbles();
        ASSERT_EQ(bubbles.size(), 4);
        EXPECT_TRUE(bubbles.at(1).newDivider);
        EXPECT_EQ(bubbles.at(1).message.packetId(), 3);
    }

} // namespace
} // namespace korvane
