#include "features/chat/chat_feed_model.h"

#include "app/chat_providers.h"
#include "app/provider_container.h"

#include "chat_model_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::broadcast;
    using test::ownNum;
    using test::waitUntil;

    class ChatFeedWriteStateTest : public test::ChatModelFixture { };

    // What a chat's page shows of its write state while the rows that decide it are still being
    // read, and once they are: nothing alarming first (no notice, no lock, no node id for a
    // title), then the notice, the lock and the title of the rows read.
    TEST_F(ChatFeedWriteStateTest, NothingIsBlockedBeforeTheDecidingRowsAreRead)
    {
        prepare();
        resultOf(database()->storeChannels({ channel(0, "", meshtastic::Channel::PRIMARY) }));
        addNode(7, u"С ключом"_s, u"К"_s, true);
        addNode(8, u"Без ключа"_s, u"Б"_s, false);
        addNode(9, u"Закрыт"_s, u"З"_s, true, { .isUnmessagable = true });
        // A conversation with 11, so that the chat list knows its name.
        addNode(11, u"Из списка"_s, u"С"_s, true);
        store({ { 1, 11, ownNum }, { 2, 5, broadcast, u"эфир"_s } });
        const ProviderSubscription chatList = container->listen(
            conversationPeersProvider, [](const AsyncValue<QList<Node>>&) {}, true);
        ASSERT_TRUE(waitUntil(
            [&] { return container->read(conversationPeersProvider).valueOr({}).size() == 1; }));

        const QString mirrorOnly = u"Канал есть только в зеркале — писать в него нельзя."_s;
        const QString noKey
            = u"Нет публичного ключа ноды — писать можно будет, когда придёт её NodeInfo."_s;
        struct Case {
            QString chatId;
            // The title while the rows are read, and afterwards.
            QString early;
            QString title;
            QString block;
            bool encrypted;
        };
        const Case cases[] = {
            { u"dm:7"_s, {}, u"С ключом"_s, {}, true },
            { u"dm:8"_s, {}, u"Без ключа"_s, noKey, false },
            // No row at all: read and missing.
            { u"dm:42"_s, {}, u"!0000002a"_s, noKey, false },
            { u"dm:9"_s, {}, u"Закрыт"_s, u"Нода не принимает личные сообщения."_s, false },
            { u"dm:11"_s, u"Из списка"_s, u"Из списка"_s, {}, true },
            { u"эфир"_s, u"эфир"_s, u"эфир"_s, mirrorOnly, false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.chatId.toStdString());
            // The rows are read again, and the node database answers nothing until the gate
            // opens: the model starts before any row is there.
            const std::shared_ptr<QSemaphore> gate = holdDatabase();
            container->invalidate(nodeNamesProvider);
            container->invalidate(channelsProvider);
            ChatFeedModel model(*container, c.chatId);
            QSignalSpy blocks(&model, &ChatFeedModel::writeStateChanged);
            EXPECT_FALSE(model.isWriteStateKnown());
            EXPECT_EQ(model.title(), c.early);
            EXPECT_EQ(model.writeBlock(), QString());
            EXPECT_FALSE(model.canWrite());
            EXPECT_FALSE(model.isEncrypted());
            EXPECT_FALSE(model.hasKeyMismatch());

            gate->release();
            ASSERT_TRUE(waitUntil([&] { return model.isWriteStateKnown(); }));
            ASSERT_TRUE(waitUntil([&] { return model.title() == c.title; }))
                << model.title().toStdString();
            EXPECT_EQ(model.writeBlock(), c.block);
            EXPECT_EQ(model.canWrite(), c.block.isEmpty());
            EXPECT_EQ(model.isEncrypted(), c.encrypted);
            EXPECT_FALSE(blocks.isEmpty());
        }
    }

} // namespace
} // namespace korvane
