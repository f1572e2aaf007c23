#include "app_fixture.h"

#include "app/radio_handler.h"
#include "core/common/error.h"
#include "core/radio/radio_session.h"
#include "data/nodedb/node_dbs.h"

#include "data/database/live_query_waits.h"
#include "data/nodedb/node_db_files.h"
#include "support/fake_radio.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSemaphore>

#include <algorithm>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::FakeRadio;
    using test::resultOf;

    constexpr quint32 radioA = 0x1234abcd;

    class RadioLoopTest : public test::AppFixture {
    protected:
        void prepare() { ASSERT_TRUE(test::runTask(prepareNodeDb(*container)).finished); }

        std::shared_ptr<RadioSession> session() { return container->read(radioProvider); }
        RadioHandler& handler() { return *RadioHandler::of(*session()); }

        // Connects to `radio` and waits until the link is ready and every message handled.
        void connectTo(FakeRadio& radio)
        {
            const auto link = session();
            test::startTask(link->connect(radio.target(clock)));
            ASSERT_TRUE(test::waitUntil(
                [&] { return link->state() == RadioState::ready && !handler().isBusy(); }));
        }

        QList<RecentConnection> recent() { return resultOf(appDb()->recent()); }

        static QCoro::Task<void> slowRecord(RadioLoopTest* self, Clock* writerClock,
            std::shared_ptr<AppDatabase> db, meshtastic::FromRadio message)
        {
            co_await writerClock->sleep(200ms);
            self->written.push_back({ db->path(), std::move(message) });
        }

        static QCoro::Task<void> failOnMetadata(
            RadioLoopTest* self, std::shared_ptr<AppDatabase> db, meshtastic::FromRadio message)
        {
            if (message.has_metadata())
                throw Error(u"метаданные не записаны"_s);
            self->written.push_back({ db->path(), std::move(message) });
            co_return;
        }
    };

    // Connecting to a radio moves to its own database before its MyNodeInfo is written, and
    // every message after it is written there; the connection is remembered once per ready.
    TEST_F(RadioLoopTest, RadioMovesToItsOwnDatabaseAndIsRemembered)
    {
        prepare();
        QList<bool> canSend;
        ProviderSubscription watchingCanSend = container->listen(
            canSendProvider, [&](const bool& ready) { canSend << ready; }, true);
        FakeRadio radio;
        connectTo(radio);
        // Only the changes into and out of ready, whatever the session went through between.
        EXPECT_EQ(canSend, (QList<bool> { false, true }));

        EXPECT_EQ(active(), radioA);
        EXPECT_EQ(journalTexts().count(u"База ноды !1234abcd"_s), 1);
        ASSERT_FALSE(written.empty());
        EXPECT_TRUE(written.front().message.has_my_info());
        for (const Written& entry : written)
            EXPECT_EQ(entry.dbPath, nodePath(radioA));
        EXPECT_EQ(handler().handled(), session()->packetsReceived());

        ASSERT_EQ(recent().size(), 1);
        const RecentConnection first = recent().first();
        EXPECT_EQ(first.kind(), u"tcp"_s);
        EXPECT_EQ(first.address(), radio.endpoint().address());
        EXPECT_EQ(first.nodeNum(), std::optional<qint64>(radioA));

        // Other notifications while ready record nothing more.
        advance(2s);
        setAutoReconnect(*container, true);
        QCoreApplication::processEvents();
        EXPECT_EQ(recent().first().lastUsed(), first.lastUsed());

        // The radio drops the link; the session comes back on its own: the list is kept as it
        // is, nothing is switched, and the new ready is remembered.
        const std::size_t before = written.size();
        radio.closeConnections();
        ASSERT_TRUE(
            test::waitUntil([&] { return session()->state() == RadioState::waitingReconnect; }));
        advance(RadioSession::reconnectDelay);
        ASSERT_TRUE(test::waitUntil(
            [&] { return session()->state() == RadioState::ready && !handler().isBusy(); }));
        EXPECT_GT(written.size(), before);
        EXPECT_EQ(canSend, (QList<bool> { false, true, false, true }));
        EXPECT_EQ(journalTexts().count(u"База ноды !1234abcd"_s), 1);
        EXPECT_EQ(resultOf(appDb()->getSetting(NodeDbs::listKey())), u"[305441741,0]"_s);
        ASSERT_EQ(recent().size(), 1);
        EXPECT_GT(recent().first().lastUsed(), first.lastUsed());
    }

    // A writer that takes 200 ms per message: messages that arrive meanwhile wait in order, none
    // is lost, and those after a MyNodeInfo go to the new node's database.
    // The container's clock moved 21 hours at once while a radio is connected (as a test's
    // virtual clock moves, or a wall clock after a suspend): the heartbeat timer missed thousands
    // of periods and fires once, so the radio hears one heartbeat and the journal has one queue
    // line for it, and the link is still up.
    TEST_F(RadioLoopTest, AClockMovedBy21HoursEndsWithOneHeartbeatAndOneQueueLine)
    {
        prepare();
        // The clock's own periodic tick of the screens runs too.
        ProviderSubscription ticking = container->listen(
            clockProvider, [](const auto&) {}, true);
        FakeRadio radio;
        connectTo(radio);
        const QString queueLine = u"очередь: свободно 16/16"_s;
        const int heartbeats = radio.heartbeats();
        const qsizetype queueLines = journalTexts().count(queueLine);

        advance(21h);
        ASSERT_TRUE(test::waitUntil([&] { return journalTexts().count(queueLine) > queueLines; }));
        test::waitUntil([] { return false; }, 200ms); // nothing more comes
        EXPECT_EQ(radio.heartbeats(), heartbeats + 1);
        EXPECT_EQ(journalTexts().count(queueLine), queueLines + 1);

        // The answer is in before its window ends: the link stays, and the next heartbeat comes
        // one period after the move.
        advance(RadioSession::heartbeatAnswerWindow);
        EXPECT_EQ(session()->state(), RadioState::ready);
        advance(RadioSession::tcpHeartbeatPeriod - RadioSession::heartbeatAnswerWindow);
        ASSERT_TRUE(test::waitUntil([&] { return radio.heartbeats() == heartbeats + 2; }));
        EXPECT_EQ(session()->state(), RadioState::ready);
    }

    TEST_F(RadioLoopTest, SlowWriterHandlesEveryQueuedMessageInOrder)
    {
        VirtualClock writerClock;
        container->overrideValue(packetHandlerProvider,
            test::oneByOne([this, &writerClock](
                               std::shared_ptr<AppDatabase> db, meshtastic::FromRadio message) {
                return slowRecord(this, &writerClock, std::move(db), std::move(message));
            }));
        prepare();
        FakeRadio radio;
        const auto link = session();
        test::startTask(link->connect(radio.target(clock)));
        ASSERT_TRUE(test::waitUntil([&] { return link->state() == RadioState::ready; }));
        const qint64 handshake = link->packetsReceived();

        constexpr quint32 radioB = 0xb0b;
        QList<quint32> sent;
        for (quint32 i = 1; i <= 100; ++i) {
            meshtastic::FromRadio message;
            if (i == 51) {
                message.mutable_my_info()->set_my_node_num(radioB);
                sent << radioB;
            } else {
                message.mutable_node_info()->set_num(0x20000000 + i);
                sent << 0x20000000 + i;
            }
            radio.send(message);
        }
        ASSERT_TRUE(test::waitUntil([&] { return link->packetsReceived() >= handshake + 100; }));
        const qint64 expected = link->packetsReceived();
        // The writer has not finished its first message yet: everything else waits.
        EXPECT_EQ(handler().handled(), 0);
        EXPECT_EQ(handler().waiting(), expected - 1);

        // Let the writer go on, 200 ms at a time.
        for (int step = 0; step < 1000 && qint64(written.size()) < expected; ++step) {
            ASSERT_TRUE(test::waitUntil([&] {
                return writerClock.pendingTimers() > 0 || qint64(written.size()) >= expected;
            }));
            writerClock.advance(200ms);
        }
        ASSERT_EQ(qint64(written.size()), expected);
        EXPECT_EQ(handler().failures(), 0);

        QList<quint32> got;
        QStringList paths;
        for (const Written& entry : written) {
            if (entry.message.has_my_info() && entry.message.my_info().my_node_num() == radioB) {
                got << radioB;
                paths << entry.dbPath;
            } else if (entry.message.has_node_info()
                && entry.message.node_info().num() >= 0x20000000) {
                got << entry.message.node_info().num();
                paths << entry.dbPath;
            }
        }
        EXPECT_EQ(got, sent);
        ASSERT_EQ(paths.size(), 100);
        EXPECT_EQ(paths.mid(0, 50), QStringList(50, nodePath(radioA)));
        EXPECT_EQ(paths.mid(50), QStringList(50, nodePath(radioB)));
        EXPECT_EQ(active(), radioB);
        EXPECT_EQ(journalTexts().count(u"База ноды !00000b0b"_s), 1);
    }

    // A failing writer is journalled and the next message is handled.
    TEST_F(RadioLoopTest, FailingWriterIsJournalledAndTheLoopGoesOn)
    {
        container->overrideValue(packetHandlerProvider,
            test::oneByOne([this](std::shared_ptr<AppDatabase> db, meshtastic::FromRadio message) {
                return failOnMetadata(this, std::move(db), std::move(message));
            }));
        prepare();
        FakeRadio radio;
        connectTo(radio);
        EXPECT_EQ(handler().failures(), 1);
        EXPECT_EQ(journalTexts().count(u"метаданные не записаны"_s), 1);
        EXPECT_EQ(qint64(written.size()), handler().handled() - 1);
    }

    // The automatic connection at start, against the fake radio.
    TEST_F(RadioLoopTest, StartupConnection)
    {
        struct Case {
            const char* name;
            std::optional<QString> autoConnect;
            std::optional<QString> kind; // of the remembered connection
            bool busy = false; // the session is connecting already
            bool attempted = false;
            QString error;
        };
        const Case cases[] = {
            { "off", u"false"_s, u"tcp"_s, false, false, {} },
            { "nothing remembered", std::nullopt, std::nullopt, false, false, {} },
            { "busy", std::nullopt, u"tcp"_s, true, false, {} },
            { "unknown kind", std::nullopt, u"usb"_s, false, false,
                u"неизвестный вид подключения «usb»"_s },
            { "on", u"False"_s, u"tcp"_s, false, true, {} },
        };
        for (const Case& testCase : cases) {
            SCOPED_TRACE(testCase.name);
            root = dir.filePath(QString::fromUtf8(testCase.name));
            makeContainer();
            FakeRadio radio;
            if (testCase.autoConnect)
                resultOf(appDb()->setSetting(autoConnectKey(), *testCase.autoConnect));
            if (testCase.kind)
                resultOf(appDb()->touchRecent(
                    *testCase.kind, radio.endpoint().address(), u"Мачта"_s, radioA));
            prepare();
            if (testCase.busy)
                test::startTask(session()->connect(radio.target(clock)));

            ASSERT_TRUE(test::waitUntil(
                [&] { return !container->read(startupConnectProvider).isLoading(); }));
            const AsyncValue<bool> outcome = container->read(startupConnectProvider);
            EXPECT_EQ(outcome.errorText(), testCase.error);
            EXPECT_EQ(outcome.valueOr(false), testCase.attempted);
            const QStringList lines = journalTexts().filter(u"Автоподключение: "_s);
            if (testCase.attempted) {
                EXPECT_EQ(lines, QStringList { u"Автоподключение: TCP Мачта"_s });
                EXPECT_TRUE(
                    test::waitUntil([&] { return session()->state() == RadioState::ready; }));
            } else if (!testCase.error.isEmpty()) {
                EXPECT_EQ(lines, QStringList { u"Автоподключение: "_s + testCase.error });
                EXPECT_EQ(radio.connectionsAccepted(), 0);
            } else {
                EXPECT_TRUE(lines.isEmpty());
                // The connection already under way reaches the radio in its own time; the
                // start-up step adds none.
                if (testCase.busy)
                    EXPECT_TRUE(test::waitUntil([&] { return radio.connectionsAccepted() >= 1; }));
                EXPECT_EQ(radio.connectionsAccepted(), testCase.busy ? 1 : 0);
            }
            // It runs once per run.
            EXPECT_EQ(container->read(startupConnectProvider), outcome);
            container.reset();
        }
    }

    class RadioLoopRouterTest : public RadioLoopTest {
    protected:
        RadioLoopRouterTest()
        {
            realWriter = true;
            makeContainer();
        }
    };

    // Holds the database's thread in a job until released (or destroyed), so that what arrives
    // meanwhile waits in the radio handler.
    class DatabaseGate {
    public:
        explicit DatabaseGate(AppDatabase& db)
        {
            db.database().run([state = m_state](Connection&) { state->acquire(); });
        }
        ~DatabaseGate() { release(); }
        void release()
        {
            if (!std::exchange(m_released, true))
                m_state->release();
        }

    private:
        std::shared_ptr<QSemaphore> m_state = std::make_shared<QSemaphore>();
        bool m_released = false;
    };

    meshtastic::FromRadio channelText(quint32 id, const QString& body)
    {
        meshtastic::FromRadio message;
        meshtastic::MeshPacket* packet = message.mutable_packet();
        packet->set_from(0x20000000 + id % 50);
        packet->set_to(0xffffffff);
        packet->set_id(id);
        packet->set_rx_time(1767268800 + id);
        packet->mutable_decoded()->set_portnum(meshtastic::TEXT_MESSAGE_APP);
        packet->mutable_decoded()->set_payload(body.toStdString());
        return message;
    }

    // Five texts that wait together are written as one batch with one change notice; the
    // second fails and is journalled alone, the others are stored.
    TEST_F(RadioLoopRouterTest, FailingMessageOfABatchIsJournalledAlone)
    {
        prepare();
        FakeRadio radio;
        connectTo(radio);
        const std::shared_ptr<AppDatabase> db = database();
        resultOf(db->database().execute(u"CREATE TRIGGER refuse_second BEFORE INSERT ON messages "
                                        u"WHEN NEW.body = 'второе' BEGIN SELECT "
                                        u"RAISE(ABORT, 'второе не принято'); END"_s));
        const qint64 handledBefore = handler().handled();
        const qint64 receivedBefore = session()->packetsReceived();
        const qsizetype errorsBefore = journalTexts().filter(u"второе не принято"_s).size();
        test::settleAnnouncements(db->database());
        int notices = 0;
        const QMetaObject::Connection counting = QObject::connect(&db->database(),
            &Database::tablesChanged, [&notices](const QSet<QString>&) { ++notices; });

        const QStringList bodies
            = { u"нулевое"_s, u"первое"_s, u"второе"_s, u"третье"_s, u"четвёртое"_s, u"пятое"_s };
        {
            DatabaseGate gate(*db);
            for (int i = 0; i < bodies.size(); ++i)
                radio.send(channelText(quint32(3001 + i), bodies[i]));
            // The first text is in the job behind the gate, the other five wait.
            ASSERT_TRUE(test::waitUntil(
                [&] { return session()->packetsReceived() == receivedBefore + 6; }));
            EXPECT_EQ(handler().waiting(), 5);
        }
        ASSERT_TRUE(test::waitUntil([&] { return handler().handled() == handledBefore + 6; }));
        EXPECT_EQ(handler().failures(), 1);
        EXPECT_EQ(journalTexts().filter(u"второе не принято"_s).size(), errorsBefore + 1);
        const QStringList stored
            = resultOf(db->database().select(u"SELECT body FROM messages ORDER BY id"_s, {},
                [](const ResultRow& row) { return row.value(0).text(); }));
        EXPECT_EQ(stored,
            (QStringList { u"нулевое"_s, u"первое"_s, u"третье"_s, u"четвёртое"_s, u"пятое"_s }));
        // The first text's batch and the batch of five.
        test::waitUntil([] { return false; }, 50ms);
        EXPECT_EQ(notices, 2);
        QObject::disconnect(counting);
    }

    // A flood from the radio while the database does not keep up: the handler's queue never
    // grows past its bound (receiving pauses, the rest waits with the radio), and once the
    // database moves on every message is stored, in the order sent.
    TEST_F(RadioLoopRouterTest, FloodStaysUnderTheQueueBoundAndKeepsEveryMessageInOrder)
    {
        prepare();
        FakeRadio radio;
        connectTo(radio);
        const std::shared_ptr<AppDatabase> db = database();
        const std::shared_ptr<RadioSession> link = session();
        const qint64 handledBefore = handler().handled();
        const qint64 receivedBefore = link->packetsReceived();
        qsizetype mostWaiting = 0;
        const QMetaObject::Connection watching = QObject::connect(
            link.get(), &RadioSession::packets, link.get(), [&](const meshtastic::FromRadio&) {
                // Before this message joins the queue.
                mostWaiting = std::max(mostWaiting, handler().waiting());
            });

        constexpr int flood = 3 * int(RadioHandler::pauseAt);
        QList<qint64> sent;
        {
            DatabaseGate gate(*db);
            for (int i = 0; i < flood; ++i) {
                const quint32 id = quint32(10000 + i);
                radio.send(channelText(id, u"поток %1"_s.arg(i)));
                sent.append(id);
            }
            // Either receiving pauses at the bound, or (without one) the whole flood piles up.
            ASSERT_TRUE(test::waitUntil([&] {
                return link->isReceivePaused() || link->packetsReceived() >= receivedBefore + flood;
            }));
            ASSERT_EQ(handler().waiting(), RadioHandler::pauseAt);
            EXPECT_TRUE(link->isReceivePaused());
            // Nothing more arrives while paused.
            const qint64 received = link->packetsReceived();
            test::waitUntil([] { return false; }, 200ms);
            EXPECT_EQ(link->packetsReceived(), received);
            EXPECT_EQ(handler().waiting(), RadioHandler::pauseAt);
        }
        // A deadline, not a measure (the benchmarks measure the handler): six thousand writes
        // take minutes in a sanitizer build on a machine busy with the rest of the suite.
        ASSERT_TRUE(test::waitUntil(
            [&] { return handler().handled() >= handledBefore + flood && !handler().isBusy(); },
            240s));
        QObject::disconnect(watching);
        EXPECT_LT(mostWaiting, RadioHandler::pauseAt);
        EXPECT_FALSE(link->isReceivePaused());
        EXPECT_EQ(handler().failures(), 0);
        const QList<qint64> stored = resultOf(db->database().select(
            u"SELECT packet_id FROM messages WHERE packet_id >= 10000 ORDER BY id"_s, {},
            [](const ResultRow& row) { return row.value(0).integer(); }));
        EXPECT_EQ(stored, sent);
    }

    // With the application's own writer: what radio A reports lands in A's file, not in the
    // application database; a MyNodeInfo of another node moves what follows to that node's file.
    TEST_F(RadioLoopRouterTest, RadioDataLandsInItsOwnFile)
    {
        prepare();
        FakeRadio radio;
        radio.node().addNeighbours(3);
        connectTo(radio);
        EXPECT_EQ(handler().failures(), 0);

        const std::shared_ptr<AppDatabase> a = database();
        ASSERT_EQ(a->path(), nodePath(radioA));
        EXPECT_EQ(rowCount(*a, u"nodes"_s), 4);
        EXPECT_EQ(rowCount(*a, u"channels"_s), radio.node().channels.size());
        EXPECT_GE(rowCount(*a, u"config_blobs"_s),
            radio.node().configs.size() + radio.node().moduleConfigs.size());
        EXPECT_EQ(rowCount(*a, u"my_node"_s), 1);
        for (const QString& table : { u"nodes"_s, u"channels"_s, u"config_blobs"_s, u"my_node"_s })
            EXPECT_EQ(rowCount(*appDb(), table), 0) << table.toStdString();
        EXPECT_FALSE(QFileInfo::exists(nodePath(0)));

        constexpr quint32 radioB = 0xb0b;
        meshtastic::FromRadio message;
        message.mutable_my_info()->set_my_node_num(radioB);
        radio.send(message);
        *message.mutable_node_info() = test::FakeNode::neighbour(0x20000001);
        radio.send(message);
        const qint64 expected = handler().handled() + 2;
        ASSERT_TRUE(test::waitUntil([&] { return handler().handled() >= expected; }));
        const std::shared_ptr<AppDatabase> b = database();
        EXPECT_EQ(b->path(), nodePath(radioB));
        EXPECT_EQ(rowCount(*b, u"nodes"_s), 1);
        EXPECT_EQ(rowCount(*b, u"my_node"_s), 1);
        EXPECT_EQ(rowCount(*a, u"nodes"_s), 4);
    }

} // namespace
} // namespace korvane
