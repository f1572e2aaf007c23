#include "mirror/mirror_realtime.h"

#include "core/async/virtual_clock.h"
#include "core/common/error.h"

#include "support/http_test_server.h"
#include "support/reserved_port.h"
#include "support/test_support.h"
#include "web_socket_peer.h"

#include <QCoroFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::waitUntil;

    QByteArray newMessage(int id, const QByteArray& text)
    {
        return R"({"type":"new_message","message":{"id":)" + QByteArray::number(id)
            + R"(,"from_id":"!00000001","channel":"LongFast","text":")" + text + "\"}}";
    }

    const QByteArray initFrame
        = R"({"type":"init","messages":[{"id":1,"from_id":"!00000001","text":"старое"}]})";

    // What the event handler saw, and the switches that bend it.
    struct Handler {
        QStringList started;
        QStringList finished;
        // Events (by position, from 0) whose handling waits for `gate` / fails afterwards.
        int heldEvent = -1;
        std::unique_ptr<QPromise<void>> gate;
        QList<int> failing;
        bool throwAtOnce = false;

        static QString describe(const MirrorEvent& event)
        {
            if (const auto* message = event.as<MirrorNewMessage>())
                return event.kindName() + u' ' + message->message.text.value_or(QString());
            if (const auto* init = event.as<MirrorInit>())
                return event.kindName() + u' ' + QString::number(init->messages.size());
            return event.kindName();
        }

        void hold(int event)
        {
            heldEvent = event;
            gate = std::make_unique<QPromise<void>>();
            gate->start();
        }
        void release() { gate->finish(); }

        MirrorRealtime::EventHandler callback()
        {
            return [this](MirrorEvent event) -> QCoro::Task<void> {
                const int position = int(started.size());
                if (throwAtOnce)
                    throw Error(u"обработчик не запустился"_s);
                return handle(this, position, std::move(event));
            };
        }

        static QCoro::Task<void> handle(Handler* self, int position, MirrorEvent event)
        {
            self->started.append(describe(event));
            if (position == self->heldEvent) {
                const QFuture<void> opened = self->gate->future();
                co_await opened;
            }
            if (self->failing.contains(position))
                throw Error(u"сбой обработчика"_s);
            self->finished.append(describe(event));
        }
    };

    class MirrorRealtimeTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            // On a port kept for this test: the retry cases close the server and listen again on
            // the same port, which nobody else may take meanwhile.
            ASSERT_TRUE(server.listen(QHostAddress::LocalHost, reserved.port()));
            QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
                while (QWebSocket* socket = server.nextPendingConnection()) {
                    serverSockets.emplace_back(socket);
                    QObject::connect(socket, &QWebSocket::disconnected,
                        [this, socket] { closeCodes.append(socket->closeCode()); });
                }
            });
        }

        QUrl feedUrl(quint16 port) const
        {
            return QUrl(u"ws://127.0.0.1:%1/ws?history=1"_s.arg(port));
        }

        std::unique_ptr<MirrorRealtime> makeFeed(const QUrl& url)
        {
            auto feed = std::make_unique<MirrorRealtime>(
                url, handler.callback(), [this](const QString& line) { journal.append(line); },
                clock);
            QObject::connect(feed.get(), &MirrorRealtime::changed,
                [this, raw = feed.get()] { states.append(raw->state()); });
            return feed;
        }

        std::unique_ptr<MirrorRealtime> connectedFeed()
        {
            auto feed = makeFeed(feedUrl(server.serverPort()));
            feed->start();
            EXPECT_TRUE(waitUntil(
                [&] { return feed->state() == MirrorState::connected && !serverSockets.empty(); }));
            return feed;
        }

        QWebSocket& serverSocket() { return *serverSockets.back(); }

        VirtualClock clock;
        test::ReservedPort reserved;
        // Declared before the server's sockets, which report their end into it as they close:
        // when the server goes, and as they are deleted.
        QList<QWebSocketProtocol::CloseCode> closeCodes;
        // Ours to delete: the server gives up the sockets it hands out.
        std::vector<std::unique_ptr<QWebSocket>> serverSockets;
        QWebSocketServer server { u"mirror"_s, QWebSocketServer::NonSecureMode };
        Handler handler;
        QStringList journal;
        QList<MirrorState> states;
    };

    TEST_F(MirrorRealtimeTest, ConnectsWithTheHistoryQueryAndHandsOnEvents)
    {
        auto feed = makeFeed(feedUrl(server.serverPort()));
        EXPECT_EQ(feed->state(), MirrorState::idle);
        feed->start();
        EXPECT_EQ(feed->state(), MirrorState::connecting);
        ASSERT_TRUE(waitUntil([&] { return feed->state() == MirrorState::connected; }));
        ASSERT_TRUE(waitUntil([&] { return !serverSockets.empty(); }));
        EXPECT_EQ(serverSocket().requestUrl().path(), u"/ws"_s);
        EXPECT_EQ(serverSocket().requestUrl().query(), u"history=1"_s);
        EXPECT_EQ(journal, QStringList { u"Зеркало: подключено"_s });
        EXPECT_EQ(states, (QList<MirrorState> { MirrorState::connecting, MirrorState::connected }));
        EXPECT_FALSE(feed->lastError());

        // A second start changes nothing.
        feed->start();
        serverSocket().sendTextMessage(QString::fromUtf8(initFrame));
        serverSocket().sendBinaryMessage(newMessage(2, "новое"));
        serverSocket().sendTextMessage(
            u"{\"type\":\"relay_update\",\"message_id\":2,\"relay\":{\"node_id\":\"!00000009\"}}"_s);
        serverSocket().sendTextMessage(
            u"{\"type\":\"node_update\",\"node\":{\"node_id\":\"!00000009\"}}"_s);
        serverSocket().sendTextMessage(u"{\"type\":\"stats\"}"_s);
        ASSERT_TRUE(waitUntil([&] { return handler.finished.size() == 4; }));
        EXPECT_EQ(handler.finished,
            (QStringList { u"MirrorInit 1"_s, u"MirrorNewMessage новое"_s, u"MirrorRelayUpdate"_s,
                u"MirrorNodeUpdate"_s }));
        EXPECT_EQ(serverSockets.size(), 1u);
    }

    TEST_F(MirrorRealtimeTest, HandlesEventsOneAtATimeEvenWhenOneFails)
    {
        auto feed = connectedFeed();
        handler.hold(0);
        handler.failing = { 0 };
        serverSocket().sendTextMessage(QString::fromUtf8(newMessage(1, "первое")));
        serverSocket().sendTextMessage(QString::fromUtf8(newMessage(2, "второе")));
        serverSocket().sendTextMessage(QString::fromUtf8(newMessage(3, "третье")));
        ASSERT_TRUE(waitUntil([&] { return handler.started.size() == 1; }));
        // The later frames have arrived but wait for the first handler.
        EXPECT_FALSE(waitUntil([&] { return handler.started.size() > 1; }, 100ms));

        handler.release();
        ASSERT_TRUE(waitUntil([&] { return handler.finished.size() == 2; }));
        EXPECT_EQ(handler.started,
            (QStringList { u"MirrorNewMessage первое"_s, u"MirrorNewMessage второе"_s,
                u"MirrorNewMessage третье"_s }));
        EXPECT_EQ(handler.finished,
            (QStringList { u"MirrorNewMessage второе"_s, u"MirrorNewMessage третье"_s }));
        EXPECT_EQ(journal.mid(1),
            QStringList { u"Зеркало: ошибка обработки MirrorNewMessage: сбой обработчика"_s });

        // A handler that throws before it returns a task is caught the same way.
        handler.throwAtOnce = true;
        serverSocket().sendTextMessage(QString::fromUtf8(initFrame));
        ASSERT_TRUE(waitUntil([&] { return journal.size() == 3; }));
        EXPECT_EQ(
            journal.last(), u"Зеркало: ошибка обработки MirrorInit: обработчик не запустился"_s);
        handler.throwAtOnce = false;
        serverSocket().sendTextMessage(QString::fromUtf8(newMessage(4, "дальше")));
        ASSERT_TRUE(waitUntil([&] { return handler.finished.size() == 3; }));
        EXPECT_EQ(feed->state(), MirrorState::connected);
    }

    TEST_F(MirrorRealtimeTest, DropsUnreadableFramesAndGoesOn)
    {
        auto feed = connectedFeed();
        serverSocket().sendBinaryMessage("{\"type\":\"init\",\"messages\":[],\"x\":\"\xff\xfe\"}");
        serverSocket().sendTextMessage(u"{\"type\":"_s);
        serverSocket().sendTextMessage(u"[1,2,3]"_s);
        serverSocket().sendTextMessage(u"\"init\""_s);
        serverSocket().sendTextMessage(QString::fromUtf8(
            R"({"type":"new_message","message":{"id":5,"from_id":"!00000001","text":["x"]}})"));
        serverSocket().sendTextMessage(QString::fromUtf8(newMessage(6, "читается")));
        ASSERT_TRUE(waitUntil([&] { return handler.finished.size() == 1; }));
        EXPECT_EQ(handler.finished, QStringList { u"MirrorNewMessage читается"_s });
        EXPECT_EQ(journal,
            (QStringList { u"Зеркало: подключено"_s,
                u"Зеркало: событие не прочитано: текст не в кодировке UTF-8"_s,
                u"Зеркало: событие не прочитано: это не JSON"_s,
                u"Зеркало: событие не прочитано: данные зеркала не прочитаны: поле «text» не текст"_s }));
        EXPECT_EQ(feed->state(), MirrorState::connected);
    }

    TEST_F(MirrorRealtimeTest, RetriesOnScheduleAndStartsAgainAfterASuccess)
    {
        const quint16 port = server.serverPort();
        server.close();
        auto feed = makeFeed(feedUrl(port));
        feed->start();

        QList<int> waits;
        for (int attempt = 1; attempt <= 6; ++attempt) {
            ASSERT_TRUE(waitUntil([&] {
                return feed->state() == MirrorState::waiting && feed->retryCount() == attempt;
            }));
            waits.append(feed->retryIn());
            EXPECT_EQ(feed->lastError(), u"сервер отклонил соединение"_s);
            // One second short of the delay nothing is tried; then it connects again.
            clock.advance(std::chrono::seconds(feed->retryIn()) - 1ms);
            EXPECT_EQ(feed->state(), MirrorState::waiting);
            if (attempt < 6)
                clock.advance(1ms);
        }
        EXPECT_EQ(waits, (QList<int> { 1, 2, 4, 8, 15, 15 }));
        // Failed opens are not journalled.
        EXPECT_TRUE(journal.isEmpty());

        EXPECT_EQ(feed->retryIn(), 1);

        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
        clock.advance(1ms);
        ASSERT_TRUE(waitUntil([&] { return feed->state() == MirrorState::connected; }));
        EXPECT_EQ(feed->retryCount(), 0);
        EXPECT_FALSE(feed->lastError());
        ASSERT_TRUE(waitUntil([&] { return !serverSockets.empty(); }));

        // After a success the next failure waits one second again.
        serverSocket().close();
        ASSERT_TRUE(waitUntil([&] { return feed->state() == MirrorState::waiting; }));
        EXPECT_EQ(feed->retryIn(), 1);
        EXPECT_EQ(
            journal, (QStringList { u"Зеркало: подключено"_s, u"Зеркало: соединение закрыто"_s }));
    }

    TEST_F(MirrorRealtimeTest, CountsDownOnceASecond)
    {
        const quint16 port = server.serverPort();
        server.close();
        auto feed = makeFeed(feedUrl(port));
        feed->start();
        for (int attempt = 1; attempt <= 4; ++attempt) {
            ASSERT_TRUE(waitUntil([&] {
                return feed->state() == MirrorState::waiting && feed->retryCount() == attempt;
            }));
            if (attempt < 4)
                clock.advance(std::chrono::seconds(feed->retryIn()));
        }
        ASSERT_EQ(feed->retryIn(), 8);
        QSignalSpy changes(feed.get(), &MirrorRealtime::changed);
        QList<int> seen;
        for (int second = 1; second < 8; ++second) {
            clock.advance(1s);
            seen.append(feed->retryIn());
        }
        EXPECT_EQ(seen, (QList<int> { 7, 6, 5, 4, 3, 2, 1 }));
        EXPECT_EQ(changes.count(), 7);
        EXPECT_EQ(feed->state(), MirrorState::waiting);
    }

    TEST_F(MirrorRealtimeTest, ReconnectNowReplacesTheSocketQuietly)
    {
        auto feed = connectedFeed();
        feed->reconnectNow();
        EXPECT_EQ(feed->state(), MirrorState::connecting);
        ASSERT_TRUE(waitUntil(
            [&] { return feed->state() == MirrorState::connected && serverSockets.size() == 2; }));
        // The replaced socket went with close code 1001, and its end scheduled nothing.
        ASSERT_TRUE(waitUntil([&] { return closeCodes.size() == 1; }));
        EXPECT_EQ(closeCodes.first(), QWebSocketProtocol::CloseCodeGoingAway);
        EXPECT_FALSE(waitUntil([&] { return feed->state() != MirrorState::connected; }, 100ms));
        EXPECT_EQ(journal, (QStringList { u"Зеркало: подключено"_s, u"Зеркало: подключено"_s }));
        EXPECT_EQ(clock.nextTimerIn(), MirrorRealtime::pingInterval);

        // From a wait it connects at once with a fresh count.
        serverSocket().close();
        ASSERT_TRUE(waitUntil([&] { return feed->state() == MirrorState::waiting; }));
        feed->reconnectNow();
        ASSERT_TRUE(waitUntil([&] { return serverSockets.size() == 3; }));
        ASSERT_TRUE(waitUntil([&] { return feed->state() == MirrorState::connected; }));
        EXPECT_EQ(feed->retryCount(), 0);
    }

    TEST_F(MirrorRealtimeTest, DisposeEndsTheFeedForGood)
    {
        auto feed = connectedFeed();
        QSignalSpy changes(feed.get(), &MirrorRealtime::changed);
        feed->dispose();
        ASSERT_TRUE(waitUntil([&] { return closeCodes.size() == 1; }));
        EXPECT_EQ(closeCodes.first(), QWebSocketProtocol::CloseCodeGoingAway);
        EXPECT_FALSE(feed->isRunning());
        // Nothing reconnects, nothing is handled, nobody is told.
        serverSocket().sendTextMessage(QString::fromUtf8(initFrame));
        clock.advance(60s);
        feed->start();
        feed->reconnectNow();
        EXPECT_FALSE(waitUntil([&] { return serverSockets.size() > 1; }, 100ms));
        EXPECT_TRUE(handler.started.isEmpty());
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(clock.pendingTimers(), 0);

        // Disposing while a reconnect waits cancels it.
        const quint16 port = server.serverPort();
        server.close();
        auto waiting = makeFeed(feedUrl(port));
        waiting->start();
        ASSERT_TRUE(waitUntil([&] { return waiting->state() == MirrorState::waiting; }));
        waiting->dispose();
        EXPECT_EQ(clock.pendingTimers(), 0);
    }

    TEST_F(MirrorRealtimeTest, RefusedHandshakeAndTooLargeMessage)
    {
        // A web server without a feed at that path.
        test::HttpTestServer web;
        ASSERT_TRUE(web.isListening());
        auto refused = makeFeed(feedUrl(web.port()));
        refused->start();
        ASSERT_TRUE(waitUntil([&] { return refused->state() == MirrorState::waiting; }));
        EXPECT_EQ(refused->lastError(), u"сервер отклонил соединение"_s);
        refused->dispose();

        auto feed = connectedFeed();
        serverSocket().sendTextMessage(QString(int(MirrorRealtime::maxMessageBytes) + 16, u'a'));
        ASSERT_TRUE(waitUntil([&] { return feed->state() == MirrorState::waiting; }, 10s));
        EXPECT_TRUE(handler.started.isEmpty());
        EXPECT_EQ(
            journal.last(), u"Зеркало: соединение закрыто (сообщение сервера слишком большое)"_s);
    }

    class MirrorRealtimePeerTest : public ::testing::Test {
    protected:
        void SetUp() override { ASSERT_TRUE(peer.isListening()); }

        std::unique_ptr<MirrorRealtime> makeFeed()
        {
            return std::make_unique<MirrorRealtime>(
                QUrl(u"ws://127.0.0.1:%1/ws?history=1"_s.arg(peer.port())), handler.callback(),
                [this](const QString& line) { journal.append(line); }, clock);
        }

        VirtualClock clock;
        test::WebSocketPeer peer;
        Handler handler;
        QStringList journal;
    };

    TEST_F(MirrorRealtimePeerTest, PingsEveryFifteenSecondsAndDropsASilentServer)
    {
        auto feed = makeFeed();
        feed->start();
        ASSERT_TRUE(waitUntil([&] { return feed->state() == MirrorState::connected; }));
        EXPECT_EQ(peer.targets(), QList<QByteArray> { "/ws?history=1" });

        // The ping's timer is still waiting, due in a millisecond: no ping has gone out early.
        clock.advance(MirrorRealtime::pingInterval - 1ms);
        EXPECT_EQ(clock.nextTimerIn(), 1ms);
        EXPECT_EQ(peer.pings(), 0);
        clock.advance(1ms);
        ASSERT_TRUE(waitUntil([&] { return peer.pings() == 1; }));
        // The pong comes back; the next ping goes out 15 seconds after it.
        ASSERT_TRUE(waitUntil([&] { return clock.nextTimerIn() == MirrorRealtime::pingInterval; }));
        clock.advance(MirrorRealtime::pingInterval);
        ASSERT_TRUE(waitUntil([&] { return peer.pings() == 2; }));
        EXPECT_EQ(feed->state(), MirrorState::connected);

        // A server that stops answering is dropped 15 seconds after the unanswered ping.
        peer.setAnswerPings(false);
        ASSERT_TRUE(waitUntil([&] { return clock.nextTimerIn() == MirrorRealtime::pingInterval; }));
        clock.advance(MirrorRealtime::pingInterval);
        ASSERT_TRUE(waitUntil([&] { return peer.pings() == 3; }));
        clock.advance(MirrorRealtime::pingInterval - 1ms);
        EXPECT_EQ(feed->state(), MirrorState::connected);
        clock.advance(1ms);
        EXPECT_EQ(feed->state(), MirrorState::waiting);
        EXPECT_EQ(
            journal.last(), u"Зеркало: соединение закрыто (сервер не ответил на проверку связи)"_s);
        EXPECT_EQ(feed->retryIn(), 1);
    }

    TEST_F(MirrorRealtimePeerTest, ServerClosingInTheMiddleOfHistory)
    {
        auto feed = makeFeed();
        feed->start();
        ASSERT_TRUE(waitUntil([&] { return feed->state() == MirrorState::connected; }));
        QByteArray history = R"({"type":"init","messages":[)";
        for (int id = 1; id <= 200; ++id)
            history += (id > 1 ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(id)
                + R"(,"from_id":"!00000001","channel":"LongFast","text":"сообщение"})";
        history += "]}";
        peer.sendTextCutAfter(history, history.size() / 2);
        ASSERT_TRUE(waitUntil([&] { return feed->state() == MirrorState::waiting; }));
        EXPECT_TRUE(handler.started.isEmpty());
        // The socket ended without a close frame.
        EXPECT_EQ(journal.last(), u"Зеркало: соединение закрыто (сервер закрыл соединение)"_s);

        // The next connection gets the whole history.
        clock.advance(1s);
        ASSERT_TRUE(
            waitUntil([&] { return peer.openConnections() == 1 && peer.connections() == 2; }));
        ASSERT_TRUE(waitUntil([&] { return feed->state() == MirrorState::connected; }));
        peer.sendText(history);
        ASSERT_TRUE(waitUntil([&] { return handler.finished.size() == 1; }));
        EXPECT_EQ(handler.finished, QStringList { u"MirrorInit 200"_s });
    }

    TEST_F(MirrorRealtimePeerTest, GivesUpOpeningAfterFifteenSeconds)
    {
        peer.setHoldHandshake(true);
        auto feed = makeFeed();
        feed->start();
        ASSERT_TRUE(waitUntil([&] { return peer.connections() == 1; }));
        clock.advance(MirrorRealtime::openTimeLimit - 1ms);
        EXPECT_EQ(feed->state(), MirrorState::connecting);
        clock.advance(1ms);
        EXPECT_EQ(feed->state(), MirrorState::waiting);
        EXPECT_EQ(feed->lastError(), u"сервер не ответил за 15 с"_s);
        EXPECT_TRUE(journal.isEmpty());

        // The next try succeeds and clears the error.
        peer.setHoldHandshake(false);
        clock.advance(1s);
        ASSERT_TRUE(waitUntil([&] { return feed->state() == MirrorState::connected; }));
        EXPECT_FALSE(feed->lastError());
    }

} // namespace
} // namespace korvane
