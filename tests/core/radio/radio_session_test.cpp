#include "core/radio/radio_session.h"

#include "core/async/virtual_clock.h"
#include "core/proto/message_codec.h"
#include "core/radio/journal.h"
#include "core/transport/pending_wait.h"
#include "core/transport/tcp_transport.h"
#include "core/transport/transport_error.h"

#include "support/fake_radio.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {

void PrintTo(RadioState state, std::ostream* out) { *out << radioStateName(state).toStdString(); }

namespace {

    using test::FakeRadio;

    // A link that is not TCP (as a serial or BLE link), carried over an inner TCP connection so
    // that it can talk to the fake radio. Can also hand the session a BLE-style log record.
    class RelayTransport final : public Transport {
    public:
        RelayTransport(quint16 port, Clock& clock)
            : m_inner(u"127.0.0.1"_s, port, clock)
        {
            QObject::connect(&m_inner, &Transport::fromRadio, this,
                [this](const QByteArray& frame) { postFromRadio(frame); });
            QObject::connect(&m_inner, &Transport::logs, this,
                [this](const NodeLogChunk& chunk) { postLog(chunk); });
            QObject::connect(&m_inner, &Transport::closed, this,
                [this](const QString& reason) { finish(reason); });
        }

        void postLogRecord(const QByteArray& bytes) { postLog(NodeLogRecord { bytes }); }

        QString description() const override { return u"Relay"_s; }
        QCoro::Task<void> connect() override { return m_inner.connect(); }
        QCoro::Task<void> send(QByteArray message) override { return m_inner.send(message); }
        QCoro::Task<void> close() override
        {
            finish(u"отключено пользователем"_s);
            return m_inner.close();
        }

    private:
        TcpTransport m_inner;
    };

    // A connect that the test finishes by hand, successfully, with an error or with a time-out;
    // closing the transport does not end it (as with a platform connect that ignores aborts).
    struct Gate {
        enum Outcome { opened, failed, timedOut };
        PendingWait<Outcome> wait;
        QString failure;
        bool closed = false;
    };

    class GatedTransport final : public Transport {
    public:
        explicit GatedTransport(std::shared_ptr<Gate> gate)
            : m_gate(std::move(gate))
        {
        }

        QString description() const override { return u"Gated"_s; }
        QCoro::Task<void> connect() override
        {
            // Locals only after the wait: the transport may be gone by then.
            const std::shared_ptr<Gate> gate = m_gate;
            const Gate::Outcome outcome = co_await gate->wait;
            if (outcome == Gate::failed)
                throw TransportError(gate->failure);
            if (outcome == Gate::timedOut)
                throw TimeoutError(gate->failure);
        }
        QCoro::Task<void> send(QByteArray) override
        {
            throw TransportError(u"не подключено"_s);
            co_return;
        }
        QCoro::Task<void> close() override
        {
            m_gate->closed = true;
            finish(u"отключено пользователем"_s);
            co_return;
        }

    private:
        std::shared_ptr<Gate> m_gate;
    };

    class RadioSessionTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            journal.setFileSink([this](const JournalLine& line) { fileTexts << line.fileText(); });
            QObject::connect(
                &session, &RadioSession::changed, &session, [this] { states << session.state(); });
            QObject::connect(&session, &RadioSession::packets, &session,
                [this](const meshtastic::FromRadio& message) { published << message; });
        }

        // Connects to `target` and waits for the handshake to finish.
        void connectReady(const RadioTarget& target)
        {
            connectOutcome = test::startTask(session.connect(target));
            ASSERT_TRUE(test::waitUntil([&] { return session.state() == RadioState::ready; }))
                << radioStateName(session.state()).toStdString();
            ASSERT_TRUE(connectOutcome->finished);
        }
        void connectReady() { connectReady(radio.target(clock)); }

        bool waitState(RadioState state)
        {
            return test::waitUntil([&] { return session.state() == state; });
        }

        // Waits for `count` more decoded messages than `before`.
        bool waitReceived(qint64 before, qint64 count = 1)
        {
            return test::waitUntil([&] { return session.packetsReceived() >= before + count; });
        }

        QStringList lines(JournalKind kind) const
        {
            QStringList texts;
            for (const JournalLine& line : journal.lines()) {
                if (line.kind() == kind)
                    texts << line.text();
            }
            return texts;
        }
        QStringList appLines() const { return lines(JournalKind::app); }

        RadioTarget relayTarget(QPointer<RelayTransport>* created = nullptr)
        {
            const quint16 port = radio.port();
            return RadioTarget(u"USB Relay"_s, Endpoint(EndpointKind::serial, u"/dev/ttyRelay"_s),
                [this, port, created](const RadioTarget::JournalWriter&) {
                    auto transport = std::make_unique<RelayTransport>(port, clock);
                    if (created)
                        *created = transport.get();
                    return transport;
                });
        }

        RadioTarget gatedTarget(std::shared_ptr<Gate> gate)
        {
            return RadioTarget(u"BLE Gated"_s, Endpoint(EndpointKind::ble, u"AA:BB"_s),
                [gate](const RadioTarget::JournalWriter&) {
                    return std::make_unique<GatedTransport>(gate);
                });
        }

        QString attemptLine(int attempt) const
        {
            return u"Попытка #"_s + QString::number(attempt) + u": TCP 127.0.0.1:"_s
                + QString::number(radio.port());
        }

        VirtualClock clock;
        Journal journal { clock };
        FakeRadio radio;
        RadioSession session { journal, clock };
        QStringList fileTexts;
        QList<RadioState> states;
        QList<meshtastic::FromRadio> published;
        std::shared_ptr<test::TaskOutcome> connectOutcome;
    };

    TEST_F(RadioSessionTest, HandshakeReachesReadyWithItsJournalLinesInOrder)
    {
        radio.node().addNeighbours(2);
        connectReady();

        EXPECT_EQ(states,
            (QList<RadioState> { RadioState::idle, RadioState::connecting, RadioState::configuring,
                RadioState::loadingNodes, RadioState::ready }));
        EXPECT_EQ(radio.wantConfigIds(), (QList<quint32> { 69420, 69421 }));
        EXPECT_EQ(test::errorText(*connectOutcome), u"<no error>"_s);

        // The request for 69421 stands before the line of the message that triggered it.
        QStringList all;
        for (const JournalLine& line : journal.lines())
            all << journalKindName(line.kind()) + u' ' + line.text();
        EXPECT_EQ(all,
            (QStringList {
                u"app "_s + attemptLine(1),
                u"app want_config: конфигурация (69420)"_s,
                u"radio моя нода !1234abcd"_s,
                u"radio прошивка 2.5.0.fake"_s,
                u"radio канал 0 PRIMARY «»"_s,
                u"radio канал 1 SECONDARY «Дача»"_s,
                u"radio config device"_s,
                u"radio config lora"_s,
                u"radio module config mqtt"_s,
                u"app want_config: база нод (69421)"_s,
                u"radio конфигурация получена (id 69420)"_s,
                u"radio !1234abcd Base (BASE)"_s,
                u"radio !10000001 Нода 0001 (0001)"_s,
                u"radio !10000002 Нода 0002 (0002)"_s,
                u"radio конфигурация получена (id 69421)"_s,
            }));
        // The file gets the node records as one summary line, and channel names stay out of it.
        EXPECT_EQ(fileTexts.filter(u"!10000001"_s), QStringList());
        EXPECT_TRUE(fileTexts.contains(u"база нод: 3 записей"_s));
        EXPECT_TRUE(fileTexts.contains(u"канал 1 SECONDARY"_s));

        EXPECT_EQ(session.myNodeNum(), 0x1234abcdu);
        ASSERT_TRUE(session.ownUser());
        EXPECT_EQ(session.ownUser()->long_name(), "Base");
        ASSERT_TRUE(session.metadata());
        EXPECT_EQ(session.metadata()->firmware_version(), "2.5.0.fake");
        EXPECT_EQ(session.connectedSince(), clock.now().toLocalTime());
        EXPECT_EQ(session.attempts(), 1);
        EXPECT_EQ(session.packetsReceived(), 12);
        EXPECT_EQ(published.size(), 12);
    }

    TEST_F(RadioSessionTest, EachMessageIsPublishedAfterTheSessionHandledIt)
    {
        QList<RadioState> statesSeen;
        QObject::connect(
            &session, &RadioSession::packets, &session, [&](const meshtastic::FromRadio& message) {
                if (message.has_config_complete_id())
                    statesSeen << session.state();
                if (message.has_my_info()) {
                    EXPECT_EQ(session.myNodeNum(), message.my_info().my_node_num());
                }
            });
        connectReady();
        EXPECT_EQ(statesSeen, (QList<RadioState> { RadioState::loadingNodes, RadioState::ready }));
    }

    TEST_F(RadioSessionTest, WatchdogRetriesThenAsksForEverythingThenGoesOnWithoutNodes)
    {
        radio.setConfigAnswer(69421, FakeRadio::ConfigAnswer::nothing);
        radio.setConfigAnswer(69422, FakeRadio::ConfigAnswer::nothing);
        session.connect(radio.target(clock));
        ASSERT_TRUE(waitState(RadioState::loadingNodes));
        ASSERT_TRUE(test::waitUntil([&] { return radio.wantConfigIds().size() == 2; }));
        const QDateTime start = clock.now();

        clock.advance(10s);
        ASSERT_TRUE(test::waitUntil([&] { return radio.wantConfigIds().size() == 3; }));
        clock.advance(10s);
        ASSERT_TRUE(test::waitUntil([&] { return radio.wantConfigIds().size() == 4; }));
        EXPECT_EQ(session.state(), RadioState::loadingNodes);
        clock.advance(10s);
        EXPECT_EQ(session.state(), RadioState::ready);

        EXPECT_EQ(radio.wantConfigIds(), (QList<quint32> { 69420, 69421, 69421, 69422 }));
        QStringList tail;
        QList<qint64> atSeconds;
        for (const JournalLine& line : journal.lines()) {
            if (line.kind() == JournalKind::app && line.time() > start.toLocalTime()) {
                tail << line.text();
                atSeconds << start.secsTo(line.time());
            }
        }
        EXPECT_EQ(tail,
            (QStringList {
                u"Нет ответа на запрос базы нод — повтор"_s,
                u"want_config: база нод (69421)"_s,
                u"Нет ответа — запрашиваю полную конфигурацию"_s,
                u"want_config: полная конфигурация (69422)"_s,
                u"База нод не получена — работаем без неё"_s,
            }));
        EXPECT_EQ(atSeconds, (QList<qint64> { 10, 10, 20, 20, 30 }));
        EXPECT_EQ(session.connectedSince(), clock.now().toLocalTime());

        // The watchdog is done: nothing more is asked for.
        const qsizetype appCount = appLines().size();
        clock.advance(10s);
        QCoreApplication::processEvents();
        EXPECT_EQ(radio.wantConfigIds().size(), 4);
        EXPECT_EQ(appLines().size(), appCount);
    }

    TEST_F(RadioSessionTest, EveryNodeRecordRestartsTheWatchdog)
    {
        radio.node().addNeighbours(3);
        radio.setConfigAnswer(69421, FakeRadio::ConfigAnswer::withoutComplete);
        // A link with the long heartbeat period: virtual time jumps past heartbeat answers that
        // have not been read yet, and only the watchdog is under test here.
        session.connect(relayTarget());
        ASSERT_TRUE(waitState(RadioState::loadingNodes));
        ASSERT_TRUE(test::waitUntil([&] { return session.packetsReceived() == 12; }));

        for (int i = 0; i < 3; ++i) {
            clock.advance(9s);
            const qint64 before = session.packetsReceived();
            meshtastic::FromRadio late;
            *late.mutable_node_info() = test::FakeNode::neighbour(0x20000000 + i);
            radio.send(late);
            ASSERT_TRUE(waitReceived(before));
        }
        clock.advance(9s);
        EXPECT_EQ(radio.wantConfigIds(), (QList<quint32> { 69420, 69421 }));
        clock.advance(1s);
        ASSERT_TRUE(test::waitUntil([&] { return radio.wantConfigIds().size() == 3; }));
        EXPECT_EQ(appLines().filter(u"повтор"_s).size(), 1);
        EXPECT_EQ(session.state(), RadioState::loadingNodes);
    }

    TEST_F(RadioSessionTest, ConfigCompleteInTheWrongStateChangesNothingButReportsTheCount)
    {
        struct Case {
            const char* name;
            bool stopAtConfiguring; // the radio leaves 69420 unanswered
            bool waitReady;
            quint32 id;
            RadioState expected;
        };
        const std::array cases {
            Case { "69421 while configuring", true, false, 69421, RadioState::configuring },
            Case { "69420 while loading nodes", false, false, 69420, RadioState::loadingNodes },
            Case { "69420 while ready", false, true, 69420, RadioState::ready },
            Case { "unknown id while loading nodes", false, false, 5, RadioState::loadingNodes },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            FakeRadio own;
            own.setConfigAnswer(69420,
                c.stopAtConfiguring ? FakeRadio::ConfigAnswer::nothing
                                    : FakeRadio::ConfigAnswer::complete);
            if (!c.waitReady)
                own.setConfigAnswer(69421, FakeRadio::ConfigAnswer::nothing);
            session.connect(own.target(clock));
            const RadioState reached = c.stopAtConfiguring
                ? RadioState::configuring
                : (c.waitReady ? RadioState::ready : RadioState::loadingNodes);
            ASSERT_TRUE(waitState(reached));
            ASSERT_TRUE(test::waitUntil([&] { return own.wantConfigIds().size() >= 1; }));
            QCoreApplication::processEvents();
            fileTexts.clear();

            meshtastic::FromRadio record;
            *record.mutable_node_info() = test::FakeNode::neighbour(0x30000000);
            meshtastic::FromRadio complete;
            complete.set_config_complete_id(c.id);
            const qint64 before = session.packetsReceived();
            own.send(record);
            own.send(complete);
            ASSERT_TRUE(waitReceived(before, 2));
            EXPECT_EQ(session.state(), c.expected);
            // Node records are counted only before ready; the count reaches the file here.
            EXPECT_EQ(fileTexts.contains(u"база нод: 1 записей"_s), !c.waitReady);
            EXPECT_EQ(own.wantConfigIds().size(), c.stopAtConfiguring ? 1 : 2);
            test::runTask(session.disconnect(true));
        }
    }

    TEST_F(RadioSessionTest, OwnUserIsTakenOnlyOnceTheOwnNumberIsKnown)
    {
        radio.setConfigAnswer(69420, FakeRadio::ConfigAnswer::nothing);
        session.connect(radio.target(clock));
        ASSERT_TRUE(waitState(RadioState::configuring));

        meshtastic::FromRadio own;
        *own.mutable_node_info() = radio.node().nodes.first();
        meshtastic::FromRadio myInfo;
        *myInfo.mutable_my_info() = radio.node().myInfo;

        radio.send(own);
        ASSERT_TRUE(waitReceived(0));
        EXPECT_FALSE(session.ownUser());
        radio.send(myInfo);
        radio.send(own);
        ASSERT_TRUE(waitReceived(1, 2));
        ASSERT_TRUE(session.ownUser());
        EXPECT_EQ(session.ownUser()->short_name(), "BASE");
    }

    struct HeartbeatCase {
        const char* name;
        bool tcp;
        bool answersFirst; // the radio answers the first heartbeat, then falls silent
        bool dropped;
    };

    class RadioSessionHeartbeatTest : public RadioSessionTest,
                                      public ::testing::WithParamInterface<HeartbeatCase> { };

    TEST_P(RadioSessionHeartbeatTest, SilenceDropsOnlyATcpLinkThatAnsweredBefore)
    {
        const HeartbeatCase& c = GetParam();
        radio.setAnswerHeartbeats(c.answersFirst);
        connectReady(c.tcp ? radio.target(clock) : relayTarget());
        const auto period
            = c.tcp ? RadioSession::tcpHeartbeatPeriod : RadioSession::heartbeatPeriod;

        qint64 before = session.packetsReceived();
        clock.advance(period);
        ASSERT_TRUE(test::waitUntil([&] { return radio.heartbeats() == 1; }));
        if (c.answersFirst) {
            ASSERT_TRUE(waitReceived(before));
        }
        clock.advance(RadioSession::heartbeatAnswerWindow);

        radio.setSilent(true);
        clock.advance(period - RadioSession::heartbeatAnswerWindow);
        ASSERT_TRUE(test::waitUntil([&] { return radio.heartbeats() == 2; }));
        clock.advance(RadioSession::heartbeatAnswerWindow);

        if (c.dropped) {
            EXPECT_EQ(session.state(), RadioState::waitingReconnect);
            EXPECT_EQ(session.disconnects(), 1);
            const qint64 held = period.count() * 2 + RadioSession::heartbeatAnswerWindow.count();
            EXPECT_TRUE(appLines().contains(u"Разрыв: нода не ответила на heartbeat (держалось "_s
                + QString::number(held) + u"с)"_s))
                << appLines().join(u'\n').toStdString();
            EXPECT_EQ(appLines().last(), u"Переподключение через 5 с"_s);
        } else {
            EXPECT_EQ(session.state(), RadioState::ready);
            EXPECT_EQ(session.disconnects(), 0);
        }
    }

    INSTANTIATE_TEST_SUITE_P(Links, RadioSessionHeartbeatTest,
        ::testing::Values(HeartbeatCase { "TcpAnsweredThenSilent", true, true, true },
            HeartbeatCase { "TcpNeverAnswered", true, false, false },
            HeartbeatCase { "OtherLinkAnsweredThenSilent", false, true, false }),
        [](const auto& info) { return std::string(info.param.name); });

    TEST_F(RadioSessionTest, ReconnectsAfterThePeerEndsTheLink)
    {
        struct Case {
            const char* name;
            void (FakeRadio::*end)();
            const char16_t* lastRadioLine;
        };
        const std::array cases {
            Case {
                "peer close", &FakeRadio::closeConnections, u"конфигурация получена (id 69421)" },
            Case { "reboot", &FakeRadio::reboot, u"нода перезагрузилась" },
        };
        radio.setAnswerHeartbeats(false);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            journal.clear();
            connectReady();
            clock.advance(61s);
            (radio.*c.end)();
            ASSERT_TRUE(waitState(RadioState::waitingReconnect));
            EXPECT_EQ(lines(JournalKind::radio).last(), QString::fromUtf16(c.lastRadioLine));
            EXPECT_EQ(appLines().mid(appLines().size() - 2),
                (QStringList { u"Разрыв: TCP: нода закрыла соединение (держалось 1м 1с)"_s,
                    u"Переподключение через 5 с"_s }));
            EXPECT_FALSE(session.connectedSince());
            EXPECT_EQ(session.myNodeNum(), 0x1234abcdu); // survives a drop

            const int accepted = radio.connectionsAccepted();
            clock.advance(5s);
            ASSERT_TRUE(waitState(RadioState::ready));
            EXPECT_EQ(radio.connectionsAccepted(), accepted + 1);
            EXPECT_TRUE(appLines().contains(attemptLine(2)));
            EXPECT_EQ(session.attempts(), 2);
            EXPECT_EQ(session.disconnects(), 1);
        }
    }

    TEST_F(RadioSessionTest, WithoutAutoReconnectADropEndsIdleKeepingTargetAndOwnNode)
    {
        session.setAutoReconnect(false);
        connectReady();
        radio.closeConnections();
        ASSERT_TRUE(waitState(RadioState::idle));
        EXPECT_TRUE(session.target());
        EXPECT_EQ(session.myNodeNum(), 0x1234abcdu);
        EXPECT_TRUE(session.ownUser());
        EXPECT_EQ(clock.pendingTimers(), 0);
        EXPECT_FALSE(appLines().last().startsWith(u"Переподключение"_s));
    }

    TEST_F(RadioSessionTest, DisconnectTellsTheRadioClearsTheOwnNodeAndJournalsUnlessQuiet)
    {
        struct Case {
            const char* name;
            bool quiet;
            bool twice;
            int goneLines;
        };
        const std::array cases {
            Case { "by the user", false, false, 1 },
            Case { "quiet", true, false, 0 },
            Case { "when already stopped", false, true, 1 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            journal.clear();
            const int messages = radio.disconnectMessages();
            connectReady();
            const auto outcome = test::runTask(session.disconnect(c.quiet));
            EXPECT_EQ(test::errorText(outcome), u"<no error>"_s);
            if (c.twice) {
                EXPECT_EQ(test::errorText(test::runTask(session.disconnect())), u"<no error>"_s);
            }
            EXPECT_EQ(session.state(), RadioState::idle);
            EXPECT_FALSE(session.myNodeNum());
            EXPECT_FALSE(session.myInfo());
            EXPECT_FALSE(session.ownUser());
            EXPECT_FALSE(session.metadata());
            EXPECT_TRUE(session.target());
            EXPECT_EQ(appLines().count(u"Отключено"_s), c.goneLines);
            ASSERT_TRUE(test::waitUntil([&] { return radio.openConnections() == 0; }));
            EXPECT_EQ(radio.disconnectMessages(), messages + 1);
            EXPECT_EQ(clock.pendingTimers(), 0);
        }
    }

    TEST_F(RadioSessionTest, WithoutALinkSendFailsAndSendPacketResolvesDisconnected)
    {
        meshtastic::ToRadio message;
        message.mutable_heartbeat();
        EXPECT_EQ(
            test::errorText(test::runTask(session.send(message))), u"нет соединения с нодой"_s);

        meshtastic::MeshPacket packet;
        packet.set_to(0x0a0b0c0d);
        packet.set_want_ack(true);
        const QFuture<DeliveryResult> result = session.sendPacket(packet);
        ASSERT_TRUE(result.isFinished());
        EXPECT_EQ(result.result(), DeliveryResult(DeliveryStatus::disconnected));
        EXPECT_EQ(packet.id(), 0u);
    }

    TEST_F(RadioSessionTest, SendPacketResolvesWithTheRadiosAnswer)
    {
        struct Case {
            const char* name;
            FakeRadio::PacketAnswer answer;
            int number;
            const char16_t* expected;
            bool waitsForTheAckTimeout;
        };
        const std::array cases {
            Case { "acknowledged", FakeRadio::PacketAnswer::acknowledge, 0, u"acked", false },
            Case { "listed error", FakeRadio::PacketAnswer::routingError, 1, u"failed(NO_ROUTE)",
                false },
            Case {
                "unlisted error", FakeRadio::PacketAnswer::routingError, 99, u"failed(99)", false },
            Case { "refused", FakeRadio::PacketAnswer::reject, 3, u"rejected", false },
            Case { "never acknowledged", FakeRadio::PacketAnswer::queueStatusOnly, 0, u"timeout",
                true },
        };
        connectReady();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            radio.setPacketAnswer(c.answer, c.number);
            meshtastic::MeshPacket packet;
            packet.set_to(0x0a0b0c0d);
            packet.set_want_ack(true);
            packet.mutable_decoded()->set_portnum(meshtastic::TEXT_MESSAGE_APP);
            packet.mutable_decoded()->set_payload("привет");
            const QFuture<DeliveryResult> result = session.sendPacket(packet);
            EXPECT_NE(packet.id(), 0u);
            ASSERT_TRUE(test::waitUntil([&] {
                return !radio.packets().isEmpty() && radio.packets().last().id() == packet.id();
            }));
            if (c.waitsForTheAckTimeout) {
                ASSERT_TRUE(test::waitUntil([&] { return session.queue().awaitingCount() == 1; }));
                clock.advance(SendQueue::acknowledgementWait);
            }
            ASSERT_TRUE(test::waitUntil([&] { return result.isFinished(); }));
            EXPECT_EQ(result.result().toString(), QString::fromUtf16(c.expected));
            EXPECT_EQ(radio.packets().last().decoded().payload(), "привет");
        }
        EXPECT_EQ(session.state(), RadioState::ready);
    }

    TEST_F(RadioSessionTest, TwoOverlappingConnectsLeaveOnlyTheNewerLink)
    {
        FakeRadio other(test::FakeNode::standard(0x0badcafe, u"Other"_s, u"OTHR"_s));
        const auto first = test::startTask(session.connect(other.target(clock)));
        const auto second = test::startTask(session.connect(radio.target(clock)));
        ASSERT_TRUE(waitState(RadioState::ready));
        ASSERT_TRUE(test::waitUntil([&] { return first->finished && second->finished; }));
        ASSERT_TRUE(test::waitUntil([&] { return other.openConnections() == 0; }));

        EXPECT_EQ(session.target()->endpoint(), radio.endpoint());
        EXPECT_EQ(session.myNodeNum(), 0x1234abcdu);
        EXPECT_EQ(radio.openConnections(), 1);
        EXPECT_TRUE(other.wantConfigIds().isEmpty());
        EXPECT_EQ(session.attempts(), 1);
        EXPECT_TRUE(appLines().filter(u"Ошибка подключения"_s).isEmpty());
        EXPECT_EQ(clock.nextTimerIn(), std::chrono::milliseconds(RadioSession::tcpHeartbeatPeriod));
        EXPECT_EQ(clock.pendingTimers(), 1);
    }

    TEST_F(RadioSessionTest, AnOvertakenAttemptEndingLateLeavesTheNewLinkAlone)
    {
        for (const Gate::Outcome outcome : { Gate::opened, Gate::failed, Gate::timedOut }) {
            SCOPED_TRACE(int(outcome));
            auto gate = std::make_shared<Gate>();
            gate->failure = u"GATT ошибка 133"_s;
            const auto slow = test::startTask(session.connect(gatedTarget(gate)));
            ASSERT_TRUE(waitState(RadioState::connecting));
            connectReady();
            EXPECT_TRUE(gate->closed);
            const QStringList linesBefore = appLines();
            const int timersBefore = clock.pendingTimers();

            gate->wait.settle(outcome);
            ASSERT_TRUE(test::waitUntil([&] { return slow->finished; }));
            QCoreApplication::processEvents();

            EXPECT_EQ(session.state(), RadioState::ready);
            EXPECT_EQ(appLines(), linesBefore);
            EXPECT_EQ(clock.pendingTimers(), timersBefore);
            ASSERT_TRUE(test::waitUntil([&] { return radio.openConnections() == 1; }));
            const int heartbeats = radio.heartbeats();
            clock.advance(RadioSession::tcpHeartbeatPeriod);
            ASSERT_TRUE(test::waitUntil([&] { return radio.heartbeats() == heartbeats + 1; }));
            test::runTask(session.disconnect(true));
        }
    }

    TEST_F(RadioSessionTest, ConnectErrorsReconnectQuicklyOnlyForTheCode133)
    {
        struct Case {
            const char* failure;
            bool timeout;
            bool quick;
        };
        const std::array cases {
            Case { "GATT ошибка 133", false, true },
            Case { "status=133.", false, true },
            Case { "код (133): сбой", false, true },
            Case { "TCP: не удалось подключиться к 192.168.1.133:4403: соединение отклонено", false,
                false },
            Case { "TCP: не удалось подключиться к 10.0.0.5:133", false, false },
            Case { "TCP: [fe80::133] недоступен", false, false },
            Case { "ошибка 1330", false, false },
            Case { "BLE: устройство не ответило", true, false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.failure);
            journal.clear();
            auto gate = std::make_shared<Gate>();
            gate->failure = QString::fromUtf8(c.failure);
            gate->wait.settle(c.timeout ? Gate::timedOut : Gate::failed);
            test::runTask(session.connect(gatedTarget(gate)));
            ASSERT_TRUE(waitState(RadioState::waitingReconnect));

            QString error = u"Ошибка подключения: "_s + gate->failure;
            if (c.timeout)
                error += u" (возможно, ждали ввода PIN при сопряжении)"_s;
            const auto delay = c.quick ? 1s : 5s;
            EXPECT_EQ(appLines(),
                (QStringList { u"Попытка #1: Gated"_s, error,
                    u"Переподключение через "_s + QString::number(delay.count()) + u" с"_s }));
            EXPECT_TRUE(gate->closed);
            EXPECT_EQ(clock.nextTimerIn(), std::chrono::milliseconds(delay));
            clock.advance(delay);
            EXPECT_TRUE(appLines().contains(u"Попытка #2: Gated"_s));
        }
        test::runTask(session.disconnect(true));
    }

    TEST_F(RadioSessionTest, ReconnectIsRefusedUnlessIdle)
    {
        connectReady();
        test::runTask(session.reconnect());
        EXPECT_EQ(session.attempts(), 1);

        radio.stopListening();
        radio.closeConnections();
        ASSERT_TRUE(waitState(RadioState::waitingReconnect));
        test::runTask(session.reconnect());
        EXPECT_EQ(session.attempts(), 1);
        EXPECT_EQ(session.state(), RadioState::waitingReconnect);

        ASSERT_TRUE(radio.listenAgain());
        test::runTask(session.disconnect());
        test::runTask(session.reconnect());
        ASSERT_TRUE(waitState(RadioState::ready));
        EXPECT_EQ(session.attempts(), 2); // counters are kept
        EXPECT_EQ(radio.connectionsAccepted(), 2);
    }

    TEST_F(RadioSessionTest, RefreshNodesAsksAgainOnlyWhenReady)
    {
        connectReady();
        fileTexts.clear();
        session.refreshNodes();
        ASSERT_TRUE(test::waitUntil([&] { return radio.wantConfigIds().size() == 3; }));
        ASSERT_TRUE(test::waitUntil([&] {
            return lines(JournalKind::radio).count(u"конфигурация получена (id 69421)"_s) == 2;
        }));
        EXPECT_EQ(session.state(), RadioState::ready);
        // In ready, node records go to the file one by one.
        EXPECT_TRUE(fileTexts.contains(u"!1234abcd (имя скрыто)"_s));

        test::runTask(session.disconnect(true));
        session.refreshNodes();
        QCoreApplication::processEvents();
        EXPECT_EQ(radio.wantConfigIds().size(), 3);
    }

    TEST_F(RadioSessionTest, BadInputIsJournalledAndTheLinkGoesOn)
    {
        QPointer<RelayTransport> relay;
        connectReady(relayTarget(&relay));
        ASSERT_TRUE(relay);
        const qint64 received = session.packetsReceived();
        const qsizetype publishedBefore = published.size();
        journal.clear();
        fileTexts.clear();

        radio.sendFrame(test::fromHex("ff ff ff"));
        // A header longer than 512 bytes is no frame, and garbage between frames is text.
        radio.sendRaw(test::fromHex("94 c3 02 01 00 01") + "\x01\xfe junk 94\n"_ba);
        meshtastic::FromRadio log;
        log.mutable_log_record()->set_level(meshtastic::LogRecord::INFO);
        log.mutable_log_record()->set_source("GPS");
        log.mutable_log_record()->set_message("lat=12.5 fix\n");
        radio.send(log);
        radio.sendRaw("GPS lat=55.75 lon=37.61 alt=144\r\n"_ba);
        ASSERT_TRUE(waitReceived(received));
        ASSERT_TRUE(test::waitUntil([&] { return lines(JournalKind::node).size() == 3; }));
        relay->postLogRecord(test::fromHex("0a 05 61")); // a LogRecord cut short
        ASSERT_TRUE(test::waitUntil([&] { return lines(JournalKind::node).size() == 4; }));

        EXPECT_EQ(session.packetsReceived(), received + 1);
        EXPECT_EQ(published.size(), publishedBefore + 1);
        EXPECT_TRUE(published.last().has_log_record());
        const QStringList app = appLines();
        ASSERT_EQ(app.size(), 1);
        EXPECT_TRUE(app.first().startsWith(u"Не разобран FromRadio (3 байт): "_s))
            << app.first().toStdString();
        const QStringList node = lines(JournalKind::node);
        EXPECT_TRUE(node[0].startsWith(u"\uFFFD"_s) && node[0].contains(u"junk 94"_s))
            << node[0].toStdString();
        EXPECT_EQ(node.mid(1),
            (QStringList { u"INFO [GPS] lat=12.5 fix"_s, u"GPS lat=55.75 lon=37.61 alt=144"_s,
                u"LogRecord (3 байт) не разобран"_s }));
        EXPECT_TRUE(fileTexts.contains(u"INFO [GPS] lat=… fix"_s));
        EXPECT_TRUE(fileTexts.contains(u"GPS lat=… lon=… alt=144"_s));

        // Still the same link, and still answering.
        EXPECT_EQ(session.state(), RadioState::ready);
        meshtastic::MeshPacket packet;
        packet.set_to(0x0a0b0c0d);
        const QFuture<DeliveryResult> result = session.sendPacket(packet);
        ASSERT_TRUE(test::waitUntil([&] { return result.isFinished(); }));
        EXPECT_EQ(result.result().status(), DeliveryStatus::acked);
        EXPECT_EQ(radio.connectionsAccepted(), 1);
    }

    TEST_F(RadioSessionTest, DisposeEndsThePacketStreamWithoutTellingTheRadio)
    {
        connectReady();
        bool ended = false;
        QObject::connect(&session, &RadioSession::packetsEnded, &session, [&] { ended = true; });
        const qsizetype notifications = states.size();
        session.dispose();
        EXPECT_TRUE(ended);
        EXPECT_TRUE(session.isDisposed());
        ASSERT_TRUE(test::waitUntil([&] { return radio.openConnections() == 0; }));
        EXPECT_EQ(radio.disconnectMessages(), 0);
        EXPECT_EQ(session.state(), RadioState::ready);
        session.setAutoReconnect(false);
        test::runTask(session.disconnect());
        EXPECT_EQ(states.size(), notifications);
        EXPECT_EQ(session.state(), RadioState::ready);
        EXPECT_EQ(clock.pendingTimers(), 0);
    }

    TEST(FormatDuration, WholeHoursMinutesAndSeconds)
    {
        const std::pair<qint64, const char16_t*> table[] = {
            { 0, u"0с" },
            { 59, u"59с" },
            { 61, u"1м 1с" },
            { 3600, u"1ч 0м 0с" },
            { 3725, u"1ч 2м 5с" },
            { 90061, u"25ч 1м 1с" },
            { -5, u"0с" },
        };
        for (const auto& [seconds, text] : table) {
            SCOPED_TRACE(seconds);
            EXPECT_EQ(formatDuration(std::chrono::seconds(seconds)), QString::fromUtf16(text));
        }
        EXPECT_EQ(formatDuration(1999ms), u"1с"_s);
    }

} // namespace
} // namespace korvane
