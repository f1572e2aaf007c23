// The feed's view model writing to the fake radio on 127.0.0.1 through the application's own
// session, sender and packet writer (the ping question, replies, reactions, a dropped link), and
// loading channel history from a mirror served on loopback (pages, the end of the history,
// failures and a page that arrives after the chat changed).

#include "features/chat/chat_feed_model.h"

#include "app/chat_providers.h"
#include "app/mirror_providers.h"
#include "app/settings_access.h"
#include "data/database/app_database.h"
#include "data/database/batch.h"
#include "mirror/mirror_api.h"
#include "ui/kit/toasts.h"

#include "../../app/app_fixture.h"
#include "support/fake_radio.h"
#include "support/http_test_server.h"
#include "support/task_runner.h"

#include "meshtastic/channel.pb.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::FakeRadio;
    using test::HttpResponse;
    using test::HttpTestServer;
    using test::resultOf;
    using test::waitUntil;

    // The all-ones node number addresses a packet to everyone; heard() sends to it and sent()
    // prints it as "*".
    constexpr quint32 broadcastNum = 0xFFFFFFFF;
    constexpr quint32 peer = 0x10000001;

    // Reads row 0 of the shared toast list. An empty list gives an empty string, so this can be
    // polled with waitUntil() before a toast has appeared.
    QString newestToast()
    {
        Toasts& toasts = *Toasts::instance();
        return toasts.rowCount() == 0 ? QString()
                                      : toasts.data(toasts.index(0), Toasts::TextRole).toString();
    }

    // Joins a container with the real packet writer to a FakeRadio that each test creates and
    // connects. What the app sent is read back with sent(), and incoming texts are built with
    // heard() and passed to radio.send().
    class ChatFeedRadioTest : public test::AppFixture {
    protected:
        ChatFeedRadioTest()
        {
            // Set ahead of makeContainer(), so that the flag is already in place while the
            // container is built.
            realWriter = true;
            makeContainer();
            // The node database is prepared before a test body runs. EXPECT is used because the
            // fatal ASSERT macros return from the function and cannot be used in a constructor.
            EXPECT_TRUE(test::runTask(prepareNodeDb(*container)).finished);
        }

        // The texts the radio received: "slot|to|reply id|emoji|text", "*" for broadcast.
        static QStringList sent(const FakeRadio& radio)
        {
            QStringList texts;
            for (const meshtastic::MeshPacket& packet : radio.packets()) {
                // Packets on other ports are skipped, so the counts the tests wait for cover texts
                // only. Reactions travel on the text port too and are therefore counted.
                if (packet.decoded().portnum() != meshtastic::TEXT_MESSAGE_APP)
                    continue;
                // The payload is filled in last: each arg() replaces the lowest marker left, so a
                // "%1" inside a text is never taken for one. A reply on slot 1 to packet 0x5001
                // gives "1|*|20481|0|я", and a reaction to it has 1 in the emoji field.
                texts << u"%1|%2|%3|%4|%5"_s.arg(packet.channel())
                             .arg(packet.to() == broadcastNum ? u"*"_s
                                                              : QString::number(packet.to()))
                             .arg(packet.decoded().reply_id())
                             .arg(packet.decoded().emoji())
                             .arg(QString::fromStdString(packet.decoded().payload()));
            }
            return texts;
        }

        // A text the radio heard from `from` on slot `slot`.
        static meshtastic::FromRadio heard(quint32 id, quint32 from, quint32 slot, const char* body)
        {
            meshtastic::FromRadio message;
            meshtastic::MeshPacket* packet = message.mutable_packet();
            packet->set_id(id);
            packet->set_from(from);
            packet->set_to(broadcastNum);
            packet->set_channel(slot);
            // The receive time is the same for every text, so any two heard texts fall in one
            // second; the unread test depends on that.
            packet->set_rx_time(1767268800);
            packet->mutable_decoded()->set_portnum(meshtastic::TEXT_MESSAGE_APP);
            packet->mutable_decoded()->set_payload(body);
            return message;
        }

        // A secondary slot with nothing but a name set, for storing straight into the database
        // without the radio announcing it.
        static meshtastic::Channel channel(int index, const char* name)
        {
            meshtastic::Channel result;
            result.set_index(index);
            result.set_role(meshtastic::Channel::SECONDARY);
            result.mutable_settings()->set_name(name);
            return result;
        }

        // Submits `text` in `model` and waits for its answer; the ping question, when asked,
        // gets `answer`.
        static std::optional<bool> submit(ChatFeedModel& model, const QString& text,
            std::optional<ChatFeedModel::PingChoice> answer = std::nullopt)
        {
            // The spy is attached before submit() is called, so a result signalled during the call
            // itself is still caught.
            QSignalSpy submitted(&model, &ChatFeedModel::submitted);
            model.submit(text);
            if (answer) {
                // An answer only makes sense once the question is open. If none opens in time the
                // result is nullopt, which equals neither true nor false, so a missing question
                // cannot pass for a refused send.
                if (!waitUntil([&] { return model.isPingPending(); }))
                    return std::nullopt;
                model.answerPing(*answer);
            }
            if (!waitUntil([&] { return submitted.size() == 1; }))
                return std::nullopt;
            // The signal's bool tells whether the text was taken for sending, not whether it
            // reached the radio.
            return submitted.first().first().toBool();
        }
    };

    // One radio and one growing list of sent texts serve the whole test, so each step counts on
    // the total left by the steps before it: 1, 2, 4, then 5.
    TEST_F(ChatFeedRadioTest, TextsRepliesAndReactionsReachTheRadio)
    {
        FakeRadio radio;
        // Slot 1 is named before connecting, so the name is there when the app first reads the
        // node. The chat id used for it further down is the same name in lower case.
        radio.node().channels[1].mutable_settings()->set_name("Тест канал");
        connectToRadio(radio);

        ChatFeedModel primary(*container, u"longfast"_s);
        ASSERT_TRUE(waitUntil([&] {
            return primary.isReady() && primary.title() == u"LongFast"_s;
        })) << primary.title().toStdString();
        EXPECT_TRUE(primary.canWrite());

        // A ping in the primary channel asks first; without "services" only two answers.
        QSignalSpy locations(&primary, &ChatFeedModel::openLocation);
        EXPECT_EQ(submit(primary, u"тест"_s, ChatFeedModel::PingCancel), false);
        EXPECT_FALSE(primary.pingServicesAvailable());
        EXPECT_EQ(primary.pingText(),
            u"Пинги принято отправлять в сервисный канал, там отвечают боты.\n\nКанала Services "
            u"на ноде нет — добавьте его в настройках каналов."_s);
        // Choosing the services channel while there is none gives false, just like cancelling. The
        // list compared below holds only the text from PingSend, so neither refused attempt was
        // sent.
        EXPECT_EQ(submit(primary, u"тест"_s, ChatFeedModel::PingToServices), false);
        EXPECT_EQ(submit(primary, u"тест"_s, ChatFeedModel::PingSend), true);
        ASSERT_TRUE(waitUntil([&] { return sent(radio).size() == 1; }));
        EXPECT_EQ(sent(radio), QStringList { u"0|*|0|0|тест"_s });

        // With a "services" slot the question offers it; that answer sends there and opens it.
        resultOf(database()->storeChannels({ channel(2, "Services") }));
        // Three channels are the primary, the named slot 1 and the slot 2 just stored. While the
        // provider is still loading, valueOr({}) counts as none and the wait goes on.
        ASSERT_TRUE(waitUntil([&] {
            const auto channels = container->read(chatChannelsProvider).valueOr({});
            return channels.size() == 3;
        }));
        // The question also comes for a capitalised ping with punctuation. The text is typed in
        // slot 0 but leaves unchanged on slot 2.
        EXPECT_EQ(submit(primary, u"Ping!"_s, ChatFeedModel::PingToServices), true);
        EXPECT_TRUE(primary.pingServicesAvailable());
        EXPECT_EQ(primary.pingText(),
            u"Пинги принято отправлять в сервисный канал, там отвечают боты."_s);
        ASSERT_TRUE(waitUntil([&] { return sent(radio).size() == 2; }));
        EXPECT_EQ(sent(radio).last(), u"2|*|0|0|Ping!"_s);
        // The spy has been listening since before the first ping, so a count of one also shows
        // that cancelling and sending in place opened nothing.
        ASSERT_EQ(locations.size(), 1);
        EXPECT_EQ(locations.first().first().toString(), u"/chat/services"_s);

        // Elsewhere a ping goes at once; a reply and a reaction answer a heard message.
        ChatFeedModel second(*container, u"тест канал"_s);
        EXPECT_EQ(submit(second, u"ping!"_s), true);
        EXPECT_FALSE(second.isPingPending());
        radio.send(heard(0x5001, peer, 1, "кто тут?"));
        // The two rows are the chat's own ping and the text just heard.
        ASSERT_TRUE(waitUntil([&] { return second.feedRowCount() == 2; }));
        // The first row is taken to be the heard text; the reply body checked below confirms it.
        const qint64 question = second.messages()->rows().first().id();
        second.replyTo(question);
        EXPECT_EQ(second.replyBody(), u"кто тут?"_s);
        EXPECT_EQ(submit(second, u"я"_s), true);
        // Submitting clears the reply target, so the next text would not be sent as a reply again.
        EXPECT_FALSE(second.hasReplyTarget());
        // Sends are not awaited; two in flight at once may reach the radio in either order.
        ASSERT_TRUE(waitUntil([&] { return sent(radio).size() == 4; }));
        second.react(question, u"👍"_s);
        ASSERT_TRUE(waitUntil([&] { return sent(radio).size() == 5; }));
        // The first two texts were checked above. 20481 is 0x5001, the packet id of the heard
        // text, so both the reply and the reaction point at it on the air.
        EXPECT_EQ(sent(radio).mid(2),
            (QStringList { u"1|*|0|0|ping!"_s, u"1|*|20481|0|я"_s, u"1|*|20481|1|👍"_s }));
        // The setting is saved in the background, hence the wait. Only the start of the stored
        // list is compared: the emoji just used must come first, whatever follows it.
        EXPECT_TRUE(waitUntil([&] {
            return resultOf(appDb()->getSetting(u"chat.recentReactions"_s))
                .value_or(QString())
                .startsWith(u"[\"👍\""_s);
        }));

        // The link drops: the send is handed over, and its failure is told.
        radio.closeConnections();
        // The app has to notice the closed connection first; until then the radio state could
        // still be ready and the next send would test something else.
        ASSERT_TRUE(waitUntil(
            [&] { return container->read(radioProvider)->state() != RadioState::ready; }));
        EXPECT_EQ(submit(second, u"ещё"_s), true);
        EXPECT_TRUE(waitUntil([] {
            return newestToast() == u"Не отправлено: нет соединения с нодой"_s;
        })) << newestToast().toStdString();
        // The failed text never reached the radio, so the total stays where the reaction left it.
        EXPECT_EQ(sent(radio).size(), 5);
    }

    // The radio stamps whole seconds. A reader who saw the texts of a second has them read; a
    // text of that second that comes after them while nobody looks stays unread until shown.
    TEST_F(ChatFeedRadioTest, ATextOfASecondAlreadyReadStaysUnreadUntilShown)
    {
        FakeRadio radio;
        connectToRadio(radio);
        ChatFeedModel primary(*container, u"longfast"_s);
        ASSERT_TRUE(waitUntil([&] { return primary.isReady(); }));
        radio.send(heard(0x6001, peer, 0, "первое"));
        // The row and the unread mark are awaited together, since marking the range seen is only
        // meaningful once both are there.
        ASSERT_TRUE(waitUntil([&] { return primary.feedRowCount() == 1 && primary.hasUnread(); }));
        primary.markSeenRange(0, 0);
        ASSERT_TRUE(waitUntil([&] { return !primary.hasUnread(); }));

        // The page is hidden before the second text is sent, so the text cannot arrive while the
        // page still counts as being looked at.
        primary.setShown(false);
        radio.send(heard(0x6002, peer, 0, "второе в ту же секунду"));
        ASSERT_TRUE(waitUntil([&] { return primary.feedRowCount() == 2; }));
        // Exactly one: the first text stays read although it has the same timestamp, and the
        // second is not swallowed by the mark made for the first.
        EXPECT_TRUE(waitUntil([&] { return primary.unreadCount() == 1; })) << primary.unreadCount();

        primary.setShown(true);
        // The range includes both ends, so 0 to 1 covers the two rows.
        primary.markSeenRange(0, 1);
        EXPECT_TRUE(waitUntil([&] { return !primary.hasUnread(); }));
    }

    // Adds a loopback mirror to the radio fixture. Tests put known messages in the database with
    // storeMirror(), queue the server's answers built with page(), then run the model's load task
    // and check requests, rows and limits.
    class ChatMirrorHistoryTest : public ChatFeedRadioTest {
    protected:
        ChatMirrorHistoryTest()
        {
            resultOf(saveSetting(*container, u"mirror.address"_s, server.baseUrl()));
            resultOf(saveSetting(*container, u"mirror.enabled"_s, u"true"_s));
            // The saved settings reach the providers asynchronously. Waiting here means no model
            // in a test starts while the mirror still looks switched off.
            EXPECT_TRUE(waitUntil([&] {
                return container->read(mirrorApiProvider) != nullptr
                    && container->read(chatMirrorActiveProvider);
            }));
        }

        // Mirror messages of `key` with the given mirror ids, heard on the mirror only.
        void storeMirror(const QString& key, const QList<qint64>& ids)
        {
            Batch batch;
            for (qint64 id : ids)
                batch.insert(MessagesTable(),
                    MessagesCompanion::insert(-id, 5, broadcastNum, u"из зеркала"_s,
                        QDateTime::fromSecsSinceEpoch(1767268800 + id, Qt::UTC),
                        { .channelKey = key, .heardOnMirror = true, .mirrorId = id }));
            resultOf(database()->database().batch(std::move(batch)));
        }

        // A history page of `key` with the given mirror ids.
        static QByteArray page(const char* channel, const QList<qint64>& ids)
        {
            QByteArray body = "[";
            for (qint64 id : ids) {
                // A comma is added only once something follows the opening bracket, so an empty
                // list gives "[]" and two ids give two objects with one comma between them.
                if (body.size() > 1)
                    body += ',';
                // Both "%1" markers, in the id and in the text, are replaced by the same arg(id).
                // The sender "!00000005" is node 5, the one storeMirror() uses.
                body += QStringLiteral(R"({"id":%1,"from_id":"!00000005","text":"старое %1",)"
                                       R"("channel":"%2","received_at":"2026-01-01T10:00:00Z"})")
                            .arg(id)
                            .arg(QString::fromUtf8(channel))
                            .toUtf8();
            }
            return body + "]";
        }

        // Counts messages of every chat, so a row stored under the wrong chat would show up too.
        qint64 messageRows() { return rowCount(*database(), u"messages"_s); }

        int historyRequests() { return server.requestCount(u"/api/chat/history"_s); }

        // Built before the constructor body, which needs its base URL, and destroyed before the
        // members of the base fixtures.
        HttpTestServer server;
    };

    TEST_F(ChatMirrorHistoryTest, PagesGoBeforeTheOldestStoredMirrorMessage)
    {
        storeMirror(u"эфир"_s, { 500, 501 });
        // The smallest mirror id is deliberately in the other chat: a request that looked only at
        // the open chat would ask before 500 instead of 300.
        storeMirror(u"туризм"_s, { 300 });
        ChatFeedModel model(*container, u"эфир"_s);
        ASSERT_TRUE(waitUntil([&] { return model.isReady() && model.feedRowCount() == 2; }));
        EXPECT_TRUE(model.canLoadMore());
        EXPECT_EQ(model.writeBlock(), u"Канал есть только в зеркале — писать в него нельзя."_s);

        // Before the smallest mirror id of any chat; the page is stored and the limit grows.
        server.enqueue(u"/api/chat/history"_s, HttpResponse::ok(page("Эфир", { 299, 298 })));
        ASSERT_TRUE(test::runTask(model.loadMoreTask(model.feedRowCount())).finished);
        ASSERT_EQ(historyRequests(), 1);
        EXPECT_EQ(server.requests().last().target, "/api/chat/history?before_id=300&limit=100");
        // The limit grows by a whole step although the page brought only two messages.
        EXPECT_EQ(model.feedLimit(), 200);
        EXPECT_TRUE(waitUntil([&] { return model.feedRowCount() == 4; }));
        EXPECT_FALSE(model.isLoadingOlder());

        // An empty page ends the history for this visit.
        server.enqueue(u"/api/chat/history"_s, HttpResponse::ok("[]"));
        ASSERT_TRUE(test::runTask(model.loadMoreTask(model.feedRowCount())).finished);
        // The page just stored moved the starting point: 298 is now the smallest mirror id.
        EXPECT_EQ(server.requests().last().target, "/api/chat/history?before_id=298&limit=100");
        EXPECT_TRUE(model.isMirrorExhausted());
        EXPECT_FALSE(model.canLoadMore());
        // No answer is queued for this call. With the history exhausted the task ends without a
        // request, so both the count and the limit stay as they were.
        ASSERT_TRUE(test::runTask(model.loadMoreTask(model.feedRowCount())).finished);
        EXPECT_EQ(historyRequests(), 2);
        EXPECT_EQ(model.feedLimit(), 200);

        // Another chat and back: a new visit may ask again.
        model.setChatId(u"туризм"_s);
        model.setChatId(u"эфир"_s);
        ASSERT_TRUE(waitUntil([&] { return model.isReady() && model.canLoadMore(); }));
        server.enqueue(u"/api/chat/history"_s, HttpResponse::ok("[]"));
        ASSERT_TRUE(test::runTask(model.loadMoreTask(model.feedRowCount())).finished);
        EXPECT_EQ(historyRequests(), 3);

        // A direct chat never asks the mirror.
        ChatFeedModel direct(*container, u"dm:5"_s);
        ASSERT_TRUE(waitUntil([&] { return direct.isReady(); }));
        ASSERT_TRUE(test::runTask(direct.loadMoreTask(0)).finished);
        EXPECT_EQ(historyRequests(), 3);
    }

    // One model goes through all the failures, so each case also shows that the one before it left
    // loading possible.
    TEST_F(ChatMirrorHistoryTest, FailedPagesAreToldStoreNothingAndMayBeRetried)
    {
        storeMirror(u"эфир"_s, { 500 });
        ChatFeedModel model(*container, u"эфир"_s);
        ASSERT_TRUE(waitUntil([&] { return model.isReady() && model.feedRowCount() == 1; }));
        const qint64 before = messageRows();
        struct Case {
            const char* name;
            HttpResponse response;
            QString toast;
        };
        // An empty toast means that only the common beginning of the message is checked. The
        // padding in the last body alone equals maxBodyBytes, so the brackets and the page push it
        // over the limit.
        const Case cases[] = {
            { "500", HttpResponse::withStatus(500, "oops"),
                u"История не загружена: сервер ответил 500 на /api/chat/history"_s },
            { "not JSON", HttpResponse::ok("<html>сбой</html>"),
                u"История не загружена: ответ не похож на API зеркала (не JSON)"_s },
            { "over 8 MiB",
                HttpResponse::ok(
                    "[" + QByteArray(MirrorApi::maxBodyBytes, ' ') + page("Эфир", { 1 }) + "]"),
                {} },
        };
        int requests = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            server.enqueue(u"/api/chat/history"_s, c.response);
            ASSERT_TRUE(test::runTask(model.loadMoreTask(model.feedRowCount())).finished);
            // Exactly one request per case, so a failed page is not retried by itself.
            EXPECT_EQ(historyRequests(), ++requests);
            if (c.toast.isEmpty())
                EXPECT_TRUE(newestToast().startsWith(u"История не загружена: "_s))
                    << newestToast().toStdString();
            else
                EXPECT_EQ(newestToast(), c.toast);
            EXPECT_FALSE(model.isLoadingOlder());
            EXPECT_FALSE(model.isMirrorExhausted());
            EXPECT_TRUE(model.canLoadMore());
            EXPECT_EQ(messageRows(), before);
            EXPECT_EQ(model.feedLimit(), initialFeedLimit);
        }
    }

    TEST_F(ChatMirrorHistoryTest, APageAfterAChatChangeGrowsOnlyTheChatThatAskedForIt)
    {
        storeMirror(u"эфир"_s, { 500 });
        storeMirror(u"туризм"_s, { 600 });
        ChatFeedModel model(*container, u"эфир"_s);
        ASSERT_TRUE(waitUntil([&] { return model.isReady() && model.feedRowCount() == 1; }));
        server.enqueue(u"/api/chat/history"_s, HttpResponse::ok(page("Эфир", { 499 })));
        // The task is started without being awaited, and the loading flag is already up when
        // startTask() returns. That leaves room to change the chat while the page is under way.
        const auto loading = test::startTask(model.loadMoreTask(model.feedRowCount()));
        EXPECT_TRUE(model.isLoadingOlder());
        model.setChatId(u"туризм"_s);
        // The load under way belongs to the screen; a second one waits for it.
        EXPECT_TRUE(model.isLoadingOlder());
        ASSERT_TRUE(waitUntil([&] { return loading->finished; }));
        EXPECT_FALSE(model.isLoadingOlder());
        EXPECT_FALSE(model.isMirrorExhausted());
        // The limit is kept per chat: the chat that asked grows to 200, while the one now open
        // keeps its initial limit.
        EXPECT_EQ(container->read(feedLimitProvider(u"эфир"_s)), 200);
        EXPECT_EQ(container->read(feedLimitProvider(u"туризм"_s)), initialFeedLimit);
        EXPECT_EQ(model.feedLimit(), initialFeedLimit);
        // The two messages stored at the start plus 499 from the page, which is kept even though
        // its chat is no longer open.
        EXPECT_EQ(messageRows(), 3);
    }

} // namespace
} // namespace korvane
