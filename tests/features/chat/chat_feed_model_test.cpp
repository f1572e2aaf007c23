#include "features/chat/chat_feed_model.h"

#include "app/chat_providers.h"
#include "app/provider_container.h"

#include "chat_model_fixture.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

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
    };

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

} // namespace
} // namespace korvane
