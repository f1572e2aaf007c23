// The message menu of a chat against the fake radio on 127.0.0.1: what it offers connected,
// disconnected and for a message known only from the mirror (read once, when it opens); its
// reactions and replies reaching the radio, its copies reaching the clipboard with "Скопировано",
// and a retry going out under a new packet id. A message without the radio's packet id is never
// answered, whichever way the feed is asked.

#include "features/chat/message_menu_model.h"

#include "app/chat_providers.h"
#include "data/database/app_database.h"
#include "data/database/batch.h"
#include "features/chat/chat_feed_model.h"
#include "ui/kit/clipboard.h"
#include "ui/kit/toasts.h"

#include "../../app/app_fixture.h"
#include "support/fake_radio.h"
#include "support/task_runner.h"

#include <QVariantMap>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::FakeRadio;
    using test::resultOf;
    using test::waitUntil;

    constexpr qint64 menuBroadcast = 0xFFFFFFFF;
    constexpr qint64 menuPeer = 0x10000001;

    class MessageMenuRadioTest : public test::AppFixture {
    protected:
        MessageMenuRadioTest()
        {
            realWriter = true;
            makeContainer();
            // The mirror's flag is the tests' to set.
            container->overrideWith(
                chatMirrorActiveProvider, [](ProviderRef<bool>&) { return false; });
            EXPECT_TRUE(test::runTask(prepareNodeDb(*container)).finished);
            radio.node().channels[1].mutable_settings()->set_name("Тест канал");
        }

        // Text packets the radio received: "id|reply id|emoji|text".
        QStringList sentTexts() const
        {
            QStringList texts;
            for (const meshtastic::MeshPacket& packet : radio.packets()) {
                if (packet.decoded().portnum() == meshtastic::TEXT_MESSAGE_APP)
                    texts << u"%1|%2|%3|%4"_s.arg(packet.id())
                                 .arg(packet.decoded().reply_id())
                                 .arg(packet.decoded().emoji())
                                 .arg(QString::fromStdString(packet.decoded().payload()));
            }
            return texts;
        }

        // Stores rows of the channel "тест канал" and waits until `feed` lists them all.
        void storeRows(ChatFeedModel& feed, const QList<MessagesCompanion>& rows)
        {
            const int before = feed.feedRowCount();
            Batch batch;
            for (const MessagesCompanion& row : rows)
                batch.insert(MessagesTable(), row);
            resultOf(database()->database().batch(std::move(batch)));
            ASSERT_TRUE(waitUntil([&] { return feed.feedRowCount() == before + rows.size(); }));
        }

        static MessagesCompanion heardRow(qint64 packetId, const QString& body)
        {
            return MessagesCompanion::insert(packetId, menuPeer, menuBroadcast, body,
                QDateTime(QDate(2026, 1, 10), QTime(9, 0), Qt::UTC).addSecs(packetId % 1000),
                { .channel = 1, .channelKey = u"тест канал"_s, .heardOnRadio = true });
        }

        static qint64 rowIdOf(ChatFeedModel& feed, const QString& body)
        {
            for (const Message& row : feed.messages()->rows())
                if (row.body() == body)
                    return row.id();
            return -1;
        }

        static QStringList idLabels(const MessageMenuModel& menu)
        {
            QStringList labels;
            for (const QVariant& row : menu.ids())
                labels << row.toMap().value(u"label"_s).toString();
            return labels;
        }

        static QString newestToast()
        {
            Toasts& toasts = *Toasts::instance();
            return toasts.rowCount() == 0
                ? QString()
                : toasts.data(toasts.index(0), Toasts::TextRole).toString();
        }

        FakeRadio radio;
    };

    TEST_F(MessageMenuRadioTest, ConnectedTheMenuOffersEverythingAndItsChoicesReachTheRadio)
    {
        connectToRadio(radio);
        ChatFeedModel feed(*container, u"тест канал"_s);
        ASSERT_TRUE(waitUntil([&] { return feed.isReady() && feed.canWrite(); }));
        storeRows(feed, { heardRow(0x5001, u"кто тут?"_s) });
        const qint64 question = rowIdOf(feed, u"кто тут?"_s);

        MessageMenuModel menu;
        menu.setFeed(&feed);
        ASSERT_TRUE(menu.open(question));
        EXPECT_EQ(menu.messageId(), question);
        EXPECT_TRUE(menu.reactionsOn());
        EXPECT_EQ(menu.quickReactions().size(), 11);
        EXPECT_TRUE(menu.canReply());
        EXPECT_FALSE(menu.canRetry());
        EXPECT_EQ(idLabels(menu),
            (QStringList { u"ID пакета"_s, u"ID пакета (hex)"_s, u"Отправитель"_s }));
        EXPECT_EQ(menu.ids().at(1).toMap().value(u"value"_s).toString(), u"0x00005001"_s);

        // Copies reach the clipboard with the toast.
        menu.copyText();
        EXPECT_EQ(Clipboard::text(), u"кто тут?"_s);
        EXPECT_EQ(newestToast(), u"Скопировано"_s);
        menu.copyId(2);
        EXPECT_EQ(Clipboard::text(), u"!10000001"_s);
        menu.copyId(7);
        EXPECT_EQ(Clipboard::text(), u"!10000001"_s);

        // A quick reaction goes out as a reaction to the message; "Ответить" sets the target.
        menu.react(menu.quickReactions().first());
        ASSERT_TRUE(waitUntil([&] { return sentTexts().size() == 1; }));
        EXPECT_TRUE(sentTexts().first().endsWith(
            u"|20481|1|"_s + menu.quickReactions().first()))
            << sentTexts().first().toStdString();
        menu.reply();
        EXPECT_EQ(feed.replyMessageId(), question);

        // The conditions were read when the menu opened: a dropped link changes nothing until
        // it opens again.
        radio.closeConnections();
        ASSERT_TRUE(waitUntil([&] { return !container->read(canSendProvider); }));
        EXPECT_TRUE(menu.reactionsOn());
        ASSERT_TRUE(menu.open(question));
        EXPECT_FALSE(menu.reactionsOn());
        EXPECT_TRUE(menu.quickReactions().isEmpty());
        // "Ответить" stays where the chat can be written to, and so does the copy.
        EXPECT_TRUE(menu.canReply());
        EXPECT_FALSE(menu.canRetry());

        // A row the feed does not list opens nothing.
        EXPECT_FALSE(menu.open(987654));
        EXPECT_EQ(menu.messageId(), -1);
        EXPECT_TRUE(menu.ids().isEmpty());
    }

    TEST_F(MessageMenuRadioTest, AMessageWithoutAPacketIdIsNeverAnswered)
    {
        connectToRadio(radio);
        // Mirror-only rows are listed while the mirror is active.
        container->set(chatMirrorActiveProvider, true);
        ChatFeedModel feed(*container, u"тест канал"_s);
        ASSERT_TRUE(waitUntil([&] { return feed.isReady() && feed.canWrite(); }));
        // Mirror-only rows carry a stand-in packet id below 1; 0 as well as a negative one.
        storeRows(feed,
            { MessagesCompanion::insert(-42, menuPeer, menuBroadcast, u"из зеркала"_s,
                  QDateTime(QDate(2026, 1, 10), QTime(9, 0), Qt::UTC),
                  { .channelKey = u"тест канал"_s, .heardOnMirror = true, .mirrorId = 42 }),
                MessagesCompanion::insert(0, menuPeer, menuBroadcast, u"без номера"_s,
                    QDateTime(QDate(2026, 1, 10), QTime(9, 1), Qt::UTC),
                    { .channelKey = u"тест канал"_s, .heardOnMirror = true }) });

        for (const QString& body : { u"из зеркала"_s, u"без номера"_s }) {
            SCOPED_TRACE(body.toStdString());
            const qint64 row = rowIdOf(feed, body);
            MessageMenuModel menu;
            menu.setFeed(&feed);
            ASSERT_TRUE(menu.open(row));
            EXPECT_FALSE(menu.reactionsOn());
            EXPECT_TRUE(menu.quickReactions().isEmpty());
            EXPECT_FALSE(menu.canReply());
            menu.react(u"👍"_s);
            menu.reply();
            // The feed itself refuses as well.
            feed.replyTo(row);
            EXPECT_FALSE(feed.hasReplyTarget());
            feed.react(row, u"👍"_s);
        }
        MessageMenuModel menu;
        menu.setFeed(&feed);
        ASSERT_TRUE(menu.open(rowIdOf(feed, u"из зеркала"_s)));
        EXPECT_EQ(idLabels(menu), (QStringList { u"ID в зеркале"_s, u"Отправитель"_s }));
        EXPECT_EQ(menu.ids().first().toMap().value(u"value"_s).toString(), u"42"_s);

        // Nothing went out: a text sent afterwards is the radio's first.
        ASSERT_EQ(test::runTask([](ChatFeedModel& model) -> QCoro::Task<void> {
            auto sending = model.sendPart(u"потом"_s, false);
            co_await std::move(sending);
        }(feed))
                      .finished,
            true);
        ASSERT_TRUE(waitUntil([&] { return !sentTexts().isEmpty(); }));
        EXPECT_EQ(sentTexts().size(), 1);
        EXPECT_TRUE(sentTexts().first().endsWith(u"|0|0|потом"_s));
    }

    TEST_F(MessageMenuRadioTest, RetryingAFailedTextSendsItUnderANewPacketId)
    {
        connectToRadio(radio);
        ChatFeedModel feed(*container, u"тест канал"_s);
        ASSERT_TRUE(waitUntil([&] { return feed.isReady() && feed.canWrite(); }));
        const qint64 ownNum = radio.node().num();
        storeRows(feed,
            { MessagesCompanion::insert(0x7777, ownNum, menuBroadcast, u"не дошло"_s,
                QDateTime(QDate(2026, 1, 10), QTime(9, 0), Qt::UTC),
                { .channel = 1,
                    .channelKey = u"тест канал"_s,
                    .isOutgoing = true,
                    .ackState = AckState::failed,
                    .ackError = 5 }) });
        const qint64 row = rowIdOf(feed, u"не дошло"_s);

        MessageMenuModel menu;
        menu.setFeed(&feed);
        ASSERT_TRUE(menu.open(row));
        EXPECT_TRUE(menu.canRetry());
        menu.retry();
        ASSERT_TRUE(waitUntil([&] { return sentTexts().size() == 1; }));
        const QStringList sent = sentTexts().first().split(u'|');
        EXPECT_EQ(sent.last(), u"не дошло"_s);
        EXPECT_NE(sent.first().toLongLong(), 0x7777);
        // The row follows: it now carries the new packet id and waits for its answer.
        ASSERT_TRUE(waitUntil([&] {
            const std::optional<Message> stored = feed.messages()->find(row);
            return stored && stored->packetId() == sent.first().toLongLong();
        }));
        EXPECT_NE(feed.messages()->find(row)->ackState(), AckState::failed);

        // Disconnected, a failed text is not offered for retry.
        radio.closeConnections();
        ASSERT_TRUE(waitUntil([&] { return !container->read(canSendProvider); }));
        resultOf(database()->database().run([row](Connection& connection) {
            return connection.execute(u"UPDATE messages SET ack_state = ?1 WHERE id = ?2"_s,
                { qint64(AckState::failed), row });
        }));
        ASSERT_TRUE(waitUntil(
            [&] { return feed.messages()->find(row)->ackState() == AckState::failed; }));
        ASSERT_TRUE(menu.open(row));
        EXPECT_FALSE(menu.canRetry());
    }

} // namespace
} // namespace korvane
