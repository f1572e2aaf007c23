/*
 * Drives a TcpTransport over real loopback sockets and checks its framing, its closing rules and
 * the ways a connect can fail. Tests that need an open link call connectTransport() first: it
 * builds the transport, attaches the event log, connects, and keeps the server's end as the peer,
 * through which the test then plays the radio. Socket events need a running event loop, so tests
 * wait for a condition, or process events once more before checking that nothing further came. The
 * time limit and lifetime tests replace the server with a listener that leaves a connect pending,
 * and pass in a virtual clock so that ten seconds cost no real time.
 */
#include "core/transport/tcp_transport.h"

#include "core/async/virtual_clock.h"
#include "core/transport/transport_error.h"

#include "support/task_runner.h"
#include "support/test_support.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <exception>
#include <optional>
#include <variant>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::errorText;

    // Every event of a transport, in the order listeners saw them.
    struct TcpEventLog {
        // The slots capture this, so a log must stay at the address where it was built: the
        // fixture constructs it in place with emplace() and never moves it. Each event becomes one
        // string with its kind in front, which lets a single list comparison check content, order
        // and count together.
        explicit TcpEventLog(Transport& transport)
        {
            QObject::connect(&transport, &Transport::fromRadio, &transport,
                [this](const QByteArray& frame) { events << u"frame "_s + test::hexText(frame); });
            QObject::connect(
                &transport, &Transport::logs, &transport, [this](const NodeLogChunk& chunk) {
                    // A fatal assertion leaves only this slot: a chunk without text marks the test
                    // as failed and adds no event, and the pointer below is not dereferenced.
                    ASSERT_TRUE(chunk.text());
                    events << u"text "_s + chunk.text()->text;
                });
            QObject::connect(&transport, &Transport::closed, &transport,
                [this](const QString& reason) { events << u"closed "_s + reason; });
        }
        QStringList events;
    };

    // A radio stand-in: a TCP server on 127.0.0.1 and the one connection it accepted.
    class TcpTransportTest : public ::testing::Test {
    protected:
        // Port 0 lets the system pick a free port, so parallel runs do not collide; tests read the
        // chosen one from serverPort().
        void SetUp() override { ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0)); }

        // A transport connected to the server, and the server's end of it.
        void connectTransport()
        {
            transport.emplace(u"127.0.0.1"_s, int(server.serverPort()));
            // The log is attached before connect() starts, so even an event raised during
            // connecting would be recorded.
            log.emplace(*transport);
            ASSERT_EQ(errorText(test::runTask(transport->connect())), u"<no error>"_s);
            // The client's connect can finish before the server has handled its side in the event
            // loop, so the pending connection has to be waited for.
            ASSERT_TRUE(test::waitUntil([&] { return server.hasPendingConnections(); }));
            peer = server.nextPendingConnection();
            ASSERT_TRUE(peer);
        }

        void peerWrites(const QByteArray& bytes)
        {
            peer->write(bytes);
            ASSERT_TRUE(peer->waitForBytesWritten(5000));
        }

        QTcpServer server;
        std::optional<TcpTransport> transport;
        std::optional<TcpEventLog> log;
        // The socket belongs to the server that accepted it; QPointer becomes null if it is
        // deleted, instead of dangling.
        QPointer<QTcpSocket> peer;
    };

    TEST_F(TcpTransportTest, TwoFramesAndTextInOneSegmentArriveInOrder)
    {
        connectTransport();
        // A frame is 94 c3, a two-byte length with the high byte first, then the payload: 00 02
        // takes 08 01, and 00 01 takes 10. The eight bytes left over have no frame header and come
        // out as debug text.
        peerWrites(test::fromHex("94c300020801 94c3000110") + "boot ok\n"_ba);
        ASSERT_TRUE(test::waitUntil([&] { return log->events.size() == 3; }));
        EXPECT_EQ(
            log->events, (QStringList { u"frame 08 01"_s, u"frame 10"_s, u"text boot ok\n"_s }));
    }

    TEST_F(TcpTransportTest, InvalidUtf8InDebugTextBecomesReplacementCharacters)
    {
        connectTransport();
        // ff can never occur in UTF-8, and c3 opens a two-byte sequence that is not continued.
        // Each becomes one U+FFFD, and the text is delivered although neither a newline nor the
        // missing byte ever comes.
        peerWrites(test::fromHex("41 ff 42 c3"));
        ASSERT_TRUE(test::waitUntil([&] { return !log->events.isEmpty(); }));
        EXPECT_EQ(log->events, QStringList { u"text A\uFFFDB\uFFFD"_s });
    }

    TEST_F(TcpTransportTest, PeerCloseEndsTheLinkAfterWhatItSent)
    {
        connectTransport();
        peer->write(test::fromHex("94c3000101") + "bye"_ba);
        // disconnectFromHost() sends what is still buffered before it closes, so the frame and the
        // text reach the transport ahead of the end of the stream. The text has no newline, so it
        // must be handed out before the closed event.
        peer->disconnectFromHost();
        ASSERT_TRUE(test::waitUntil([&] { return log->events.size() == 3; }));
        EXPECT_EQ(log->events,
            (QStringList {
                u"frame 01"_s, u"text bye"_s, u"closed TCP: нода закрыла соединение"_s }));
        EXPECT_TRUE(transport->isClosed());
        // Waiting on a link that has already ended returns the stored reason at once instead of
        // hanging.
        EXPECT_EQ(QCoro::waitFor(transport->waitClosed()), u"TCP: нода закрыла соединение"_s);
    }

    TEST_F(TcpTransportTest, CloseAfterPeerCloseKeepsThePeersReason)
    {
        connectTransport();
        peer->disconnectFromHost();
        ASSERT_TRUE(test::waitUntil([&] { return transport->isClosed(); }));
        // The link is already down, so close() succeeds without replacing the first reason. Events
        // are processed afterwards so that a second closed signal, had one been queued, would show
        // up in the log.
        EXPECT_EQ(errorText(test::runTask(transport->close())), u"<no error>"_s);
        QCoreApplication::processEvents();
        EXPECT_EQ(transport->closeReason(), u"TCP: нода закрыла соединение"_s);
        EXPECT_EQ(log->events, QStringList { u"closed TCP: нода закрыла соединение"_s });
    }

    TEST_F(TcpTransportTest, CloseByUserShutsTheConnectionOnce)
    {
        connectTransport();
        EXPECT_EQ(errorText(test::runTask(transport->close())), u"<no error>"_s);
        // Closing twice is allowed: the second call succeeds too, and the log below still holds a
        // single closed event.
        EXPECT_EQ(errorText(test::runTask(transport->close())), u"<no error>"_s);
        ASSERT_TRUE(
            test::waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_EQ(QCoro::waitFor(transport->waitClosed()), u"отключено пользователем"_s);
        QCoreApplication::processEvents();
        EXPECT_EQ(log->events, QStringList { u"closed отключено пользователем"_s });
    }

    TEST_F(TcpTransportTest, SendWritesHeaderAndPayload)
    {
        connectTransport();
        EXPECT_EQ(errorText(test::runTask(transport->send(test::fromHex("0102030405060708090a")))),
            u"<no error>"_s);
        QByteArray received;
        // TCP may deliver the bytes in pieces, so they are collected until 14 are there: 4 of
        // header plus 10 of payload, whose length is written as 00 0a.
        ASSERT_TRUE(test::waitUntil([&] {
            received += peer->readAll();
            return received.size() >= 14;
        }));
        EXPECT_EQ(
            test::hexText(received), test::hexText(test::fromHex("94c3000a 0102030405060708090a")));
    }

    TEST_F(TcpTransportTest, SendWithoutAnOpenConnectionFails)
    {
        // Never connected and already closed are told apart: this transport reports that no
        // connection is established, the one below that it was closed.
        TcpTransport unopened(u"127.0.0.1"_s, int(server.serverPort()));
        EXPECT_EQ(
            errorText(test::runTask(unopened.send("x"_ba))), u"TCP: соединение не установлено"_s);

        connectTransport();
        test::runTask(transport->close());
        EXPECT_EQ(errorText(test::runTask(transport->send("x"_ba))), u"TCP: соединение закрыто"_s);
        QCoreApplication::processEvents();
        // The refused send must fail before writing, so the peer has not received even a header.
        EXPECT_EQ(peer->bytesAvailable(), 0);
    }

    TEST_F(TcpTransportTest, RefusedPortFailsTheConnect)
    {
        // The port is read before close(), because a server that no longer listens reports 0.
        const int port = int(server.serverPort());
        server.close();
        TcpTransport refused(u"127.0.0.1"_s, port);
        EXPECT_EQ(errorText(test::runTask(refused.connect())),
            u"TCP: не удалось подключиться к 127.0.0.1:%1: соединение отклонено"_s.arg(port));
        // A failed connect does not count as a closed link, since none was ever open.
        EXPECT_FALSE(refused.isClosed());
    }

    TEST_F(TcpTransportTest, PortOutsideTheRangeFailsInsteadOfWrapping)
    {
        // 65536 + the server's port would reach the server if it were cut to 16 bits.
        const int wrapsToServer = 65536 + int(server.serverPort());
        // 0 and 65536 lie just outside both ends of the range; -1 would turn into 65535 if cut to
        // 16 bits.
        for (const int port : { 0, -1, 65536, wrapsToServer }) {
            SCOPED_TRACE(port);
            TcpTransport transport(u"127.0.0.1"_s, port);
            EXPECT_EQ(errorText(test::runTask(transport.connect())),
                u"TCP: неверный порт %1 (допустимо от 1 до 65535)"_s.arg(port));
        }
        QCoreApplication::processEvents();
        EXPECT_FALSE(server.hasPendingConnections());
    }

    // Filling in the host first and the port with a second arg() would break these names: "TCP
    // %1:%2" with host "fe80::1%2" becomes "TCP fe80::1%2:%2", and the port then replaces both
    // marks, giving "TCP fe80::14403:4403".
    TEST_F(TcpTransportTest, DescriptionNamesHostAndPortAsGiven)
    {
        // Percent signs in a host (an IPv6 zone, a crafted name) are text, never placeholders.
        const std::pair<QString, QString> cases[] = {
            { u"192.168.1.20"_s, u"TCP 192.168.1.20:4403"_s },
            { u"fe80::1"_s, u"TCP fe80::1:4403"_s },
            { u"fe80::1%2"_s, u"TCP fe80::1%2:4403"_s },
            { u"radio%1.local"_s, u"TCP radio%1.local:4403"_s },
            { u"%2%1%L1%%"_s, u"TCP %2%1%L1%%:4403"_s },
        };
        for (const auto& [host, description] : cases) {
            SCOPED_TRACE(host.toStdString());
            EXPECT_EQ(
                TcpTransport(host, 4403).description().toStdString(), description.toStdString());
        }
    }

    TEST_F(TcpTransportTest, FailedConnectNamesAHostWithAZoneAsGiven)
    {
        const int port = int(server.serverPort());
        TcpTransport transport(u"::1%1"_s, port);
        // The end of the message depends on how the system rejects the address, so only the part
        // up to the host and port is compared. That prefix is joined with + because arg() would
        // fill the %1 inside the host.
        const QString error = errorText(test::runTask(transport.connect()));
        EXPECT_TRUE(error.startsWith(
            u"TCP: не удалось подключиться к ::1%1:"_s + QString::number(port) + u": "_s))
            << error.toStdString();
    }

    // A listening socket that never accepts, with its accept queue already full: the kernel
    // drops further connection requests, so a connect to it stays pending.
    class SilentListener {
    public:
        // A constructor cannot report failure through a fatal assertion, so any failed step leaves
        // m_filled false and port() returns 0. Each test must check for that before connecting.
        SilentListener()
        {
            m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0
                || ::listen(m_fd, 0) != 0
                || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
                return;
            // The address was bound with port 0, so the real port is known only after
            // getsockname(), which returns it in network byte order.
            m_port = ntohs(address.sin_port);
            // Linux still queues one finished connection at a backlog of 0; this one takes that
            // place.
            m_filler.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            m_filled = m_filler.waitForConnected(5000);
        }
        ~SilentListener() { ::close(m_fd); }
        int port() const { return m_filled ? m_port : 0; }

    private:
        int m_fd = -1;
        int m_port = 0;
        QTcpSocket m_filler;
        bool m_filled = false;
    };

    TEST(TcpTransportTimeLimitTest, ConnectFailsAfterTenSecondsWithoutAnswer)
    {
        SilentListener listener;
        ASSERT_NE(listener.port(), 0);
        VirtualClock clock;
        TcpTransport transport(u"127.0.0.1"_s, listener.port(), clock);
        auto task = transport.connect();
        // The condition is never true, so this simply runs the event loop for 100 ms of real time;
        // the virtual clock stands still meanwhile.
        test::waitUntil([] { return false; }, 100ms); // the request is on its way
        // One millisecond short of the limit the connect must still be pending; the next step
        // brings the total to exactly 10000 ms.
        clock.advance(9999ms);
        QCoreApplication::processEvents();
        EXPECT_FALSE(task.isReady());
        clock.advance(1ms);
        EXPECT_EQ(errorText(test::runTask(std::move(task))),
            u"timeout: TCP: 127.0.0.1:%1 не ответил за 10 с"_s.arg(listener.port()));
        EXPECT_EQ(clock.pendingTimers(), 0);
    }

    // Both waits outlive the transport they came from. Destroying it has to finish them, the
    // connect with an error and the closed wait with an empty reason, and must leave no timer
    // behind on the clock.
    TEST(TcpTransportLifetimeTest, DestroyingTheTransportEndsAPendingConnect)
    {
        SilentListener listener;
        ASSERT_NE(listener.port(), 0);
        VirtualClock clock;
        auto transport = std::make_unique<TcpTransport>(u"127.0.0.1"_s, listener.port(), clock);
        auto task = transport->connect();
        auto closedWait = transport->waitClosed();
        transport.reset();
        EXPECT_EQ(errorText(test::runTask(std::move(task))), u"TCP: подключение прервано"_s);
        ASSERT_TRUE(test::waitUntil([&] { return closedWait.isReady(); }));
        EXPECT_EQ(QCoro::waitFor(closedWait), QString());
        EXPECT_EQ(clock.pendingTimers(), 0);
    }

    // Here the transport survives, so the error can name the address, unlike the one after
    // destruction. The close itself succeeds and records the user's reason although no connection
    // was ever made.
    TEST(TcpTransportLifetimeTest, CloseDuringConnectEndsTheAttempt)
    {
        SilentListener listener;
        ASSERT_NE(listener.port(), 0);
        VirtualClock clock;
        TcpTransport transport(u"127.0.0.1"_s, listener.port(), clock);
        auto connect = transport.connect();
        EXPECT_EQ(errorText(test::runTask(transport.close())), u"<no error>"_s);
        EXPECT_EQ(errorText(test::runTask(std::move(connect))),
            u"TCP: подключение к 127.0.0.1:%1 прервано"_s.arg(listener.port()));
        EXPECT_EQ(transport.closeReason(), u"отключено пользователем"_s);
        EXPECT_EQ(clock.pendingTimers(), 0);
    }

} // namespace
} // namespace korvane
