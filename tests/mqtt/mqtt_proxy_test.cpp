#include "mqtt/mqtt_proxy.h"

#include "core/async/virtual_clock.h"
#include "core/proto/message_codec.h"
#include "core/radio/journal.h"
#include "core/radio/radio_session.h"
#include "core/transport/pending_wait.h"
#include "mqtt/mqtt_client_link.h"

#include "meshtastic/mqtt.pb.h"

#include "support/fake_radio.h"
#include "support/mosquitto_process.h"
#include "support/mqtt_broker_stand_in.h"
#include "support/mqtt_test_broker.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {

// Has to be in korvane itself for GoogleTest to find it by argument-dependent lookup; state lists
// in failure messages then show names.
void PrintTo(MqttProxyState state, std::ostream* out)
{
    *out << mqttProxyStateName(state).toStdString();
}

namespace {

    using test::MqttTestBroker;
    using Transport = MqttTestBroker::Transport;
    using State = MqttProxyState;

    constexpr quint32 kProxyOwn = 0x11223344;
    constexpr quint32 kProxyOther = 0xaabbccdd;

    // The broker is shared, and retained messages outlive the test that sent them. A fresh UUID in
    // the root keeps tests and repeated runs from seeing each other's messages; the Id128 form is
    // plain hex digits, with nothing MQTT would read as a wildcard or a level separator.
    QString uniqueProxyRoot()
    {
        return u"korvane-test/"_s + QUuid::createUuid().toString(QUuid::Id128);
    }

    // An envelope another gateway published for another node: always forwarded.
    QByteArray foreignEnvelope(const char* text = "hi")
    {
        // Tests compare the bytes the radio gets with a second call of this function, so the
        // content must depend on `text` alone: no time stamp, counter or random id.
        meshtastic::ServiceEnvelope envelope;
        envelope.set_gateway_id("!aabbccdd");
        envelope.set_channel_id("Main");
        meshtastic::MeshPacket& packet = *envelope.mutable_packet();
        packet.set_from(kProxyOther);
        packet.set_to(0xffffffff);
        packet.mutable_decoded()->set_payload(text);
        return proto::toBuffer(envelope);
    }

    // Fills the data variant even for empty bytes. A message without any variant has to be built
    // by hand, as UplinkIsCountedOnlyWhileConnected does.
    meshtastic::MqttClientProxyMessage uplinkData(
        const QString& topic, const QByteArray& data, bool retained = false)
    {
        meshtastic::MqttClientProxyMessage message;
        message.set_topic(topic.toStdString());
        message.set_data(data.toStdString());
        message.set_retained(retained);
        return message;
    }

    // No TLS and no account. As configurations compare by value, two calls with the same port and
    // topics give equal ones, and start() treats those differently from changed ones.
    MqttProxyConfig proxyPlainConfig(quint16 port, QStringList topics = {})
    {
        return MqttProxyConfig(
            { .host = u"127.0.0.1"_s, .port = port, .topics = std::move(topics) });
    }

    // While it lives, the UI thread stalls before each queued call it runs, as on a busy
    // machine: what the client library's threads post meanwhile queues up behind that call.
    class SlowUiThread : public QObject {
    public:
        explicit SlowUiThread(std::chrono::milliseconds stall)
            : m_stall(stall)
        {
            // A filter on the application object sees the events of each object living in the main
            // thread, so no receiver has to be known here. Create and destroy it on that thread.
            QCoreApplication::instance()->installEventFilter(this);
        }
        ~SlowUiThread() override { QCoreApplication::instance()->removeEventFilter(this); }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // Queued signals and invocations arrive as MetaCall events; timers and socket events
            // pass without a stall. The event itself is not consumed, so the call still runs after
            // the pause.
            if (event->type() == QEvent::MetaCall)
                std::this_thread::sleep_for(m_stall);
            return QObject::eventFilter(watched, event);
        }

    private:
        std::chrono::milliseconds m_stall;
    };

    // A proxy on a virtual clock whose journal lines, state changes, notifications and writes to
    // the radio are recorded. Sends to the radio complete at once unless `radioSend` is replaced.
    class MqttProxyTest : public ::testing::Test {
    protected:
        MqttProxyTest()
        {
            // The raw pointer is kept so that a fixture can set the trust store before start()
            // makes the first connection.
            link = new MqttClientLink(clock);
            proxy = std::make_unique<MqttProxy>(
                link,
                [this](const QString& text, const QString& fileText) {
                    // The proxy hands over two wordings of a line: one for the journal on screen
                    // and one for the file, which leaves out topics.
                    journal << text;
                    fileJournal << fileText;
                },
                [this](meshtastic::ToRadio message) { return radioSend(std::move(message)); },
                clock);
            QObject::connect(proxy.get(), &MqttProxy::changed, proxy.get(), [this] {
                ++notifications;
                // Each notification is counted, but a state is noted only when it differs from the
                // last one. Notifications about counters therefore do not repeat `connected` in
                // `states`, and tests can compare the exact sequence of transitions.
                if (states.isEmpty() || states.last() != proxy->state() || !countersOnly)
                    states << proxy->state();
            });
            // Assigned after the proxy is built, which works because the proxy's sender looks up
            // `radioSend` at the time of each call. Tests can replace it in the same way, even
            // while the proxy exists.
            radioSend = [this](meshtastic::ToRadio message) -> QCoro::Task<void> {
                toRadio << message;
                co_return;
            };
        }

        // The timeout is real time. Waiting does not move the virtual clock, so a retry cannot
        // fire unless a test advances the clock. On a timeout this returns false instead of
        // failing the test, so wrap it in ASSERT_TRUE.
        bool waitForState(State state, std::chrono::milliseconds timeout = 5s)
        {
            return test::waitUntil([&] { return proxy->state() == state; }, timeout);
        }

        // An observer on the shared broker subscribed to `topics`, with what it receives.
        struct Observer {
            MqttClientLink link;
            QList<MqttInboundMessage> received;
        };
        std::unique_ptr<Observer> observe(
            const MqttTestBroker& broker, Transport transport, const QStringList& topics)
        {
            auto observer = std::make_unique<Observer>();
            observer->link.setTrustStore(broker.caFile);
            // The handler captures the heap object and not the unique_ptr, which is moved to the
            // caller on return.
            Observer* raw = observer.get();
            // Connected before subscribing, because retained messages can follow the broker's
            // answer at once.
            QObject::connect(&observer->link, &MqttClientLink::inbound, &observer->link,
                [raw](const MqttInboundMessage& message) { raw->received << message; });
            const auto connected = test::runTask(observer->link.connect(
                broker.config(transport), MqttClientLink::clientId(std::nullopt)));
            // Expectations because GoogleTest's ASSERT macros can be used only in functions
            // returning void. After a failure here the caller still gets an observer, but one that
            // may receive nothing.
            EXPECT_EQ(test::errorText(connected), u"<no error>"_s);
            EXPECT_EQ(
                test::errorText(test::runTask(observer->link.subscribe(topics))), u"<no error>"_s);
            return observer;
        }

        // `clock`, the journals and `radioSend` must stay declared before `proxy`: members are
        // destroyed in reverse order, and the proxy's callbacks reach them.
        VirtualClock clock;
        QStringList journal;
        QStringList fileJournal;
        QList<meshtastic::ToRadio> toRadio;
        std::function<QCoro::Task<void>(meshtastic::ToRadio)> radioSend;
        MqttClientLink* link = nullptr;
        std::unique_ptr<MqttProxy> proxy;
        QList<State> states;
        int notifications = 0;
        bool countersOnly = true;
    };

    // The shared broker of the test run.
    class MqttProxyBrokerTest : public MqttProxyTest {
    protected:
        // GTEST_SKIP in SetUp also skips the test body, so bodies can rely on `broker` being
        // filled in. The trust store is set here, ahead of any start(), because the TLS transports
        // need it for the handshake.
        void SetUp() override
        {
            const auto found = MqttTestBroker::fromEnvironment();
            if (!found)
                GTEST_SKIP() << "KORVANE_MQTT_* are unset: the test broker runs under scripts/test";
            broker = *found;
            link->setTrustStore(broker.caFile);
        }

        MqttTestBroker broker;
    };

    // Runs the same body once per transport. The proxy and its observer both use the parameter, so
    // each transport is exercised by two clients.
    class MqttProxyTransportTest : public MqttProxyBrokerTest,
                                   public ::testing::WithParamInterface<Transport> { };

    TEST_P(MqttProxyTransportTest, ConnectsSubscribesAndRelaysBothWays)
    {
        const QString root = uniqueProxyRoot();
        const QStringList topics { root + u"/2/e/Main/+"_s, root + u"/2/e/PKI/+"_s };
        const MqttProxyConfig config = broker.config(GetParam(), topics);
        proxy->start(config, kProxyOwn);
        ASSERT_TRUE(waitForState(State::connected)) << proxy->statusText().toStdString();
        // Exactly two lines, in this order: the attempt with its number, then success with the
        // topics. A further line on the way to `connected` would fail the comparison.
        EXPECT_EQ(journal,
            QStringList({ u"MQTT-прокси: подключение к "_s + config.description() + u" (#1)"_s,
                u"MQTT-прокси: подключено, темы: "_s + topics.join(u", "_s) }));
        // The journal file gets no topic: they name the channels.
        EXPECT_EQ(fileJournal.last(), u"MQTT-прокси: подключено, тем: 2"_s);
        EXPECT_FALSE(fileJournal.join(u'\n').contains(u"/2/e/"_s));
        EXPECT_EQ(states, QList<State>({ State::connecting, State::connected }));
        EXPECT_EQ(proxy->statusText(), u"Подключено"_s);
        // Zero once connected, though the journal called this attempt #1: the number counts within
        // a series of attempts, and success ends the series.
        EXPECT_EQ(proxy->attempt(), 0);

        // Up: published retained, so an observer that comes later still gets it. (On a channel the
        // proxy does not follow, so that it does not come back down.)
        const QString upTopic = root + u"/2/e/Uplink/!11223344"_s;
        proxy->publish(uplinkData(upTopic, "uplink", true));
        auto observer = observe(broker, GetParam(), { root + u"/2/e/Uplink/+"_s });
        ASSERT_TRUE(test::waitUntil([&] { return !observer->received.isEmpty(); }));
        EXPECT_EQ(observer->received[0].payload, QByteArray("uplink"));
        // A broker sets this flag when it delivers a stored message to a new subscription, not on
        // live delivery. It thus shows that the proxy passed the radio's retained flag on.
        EXPECT_TRUE(observer->received[0].retained);

        // Down: another gateway's packet reaches the radio as bytes, with its topic.
        const QString downTopic = root + u"/2/e/Main/!aabbccdd"_s;
        observer->link.publish(downTopic, foreignEnvelope(), false);
        ASSERT_TRUE(test::waitUntil([&] { return !toRadio.isEmpty(); }));
        const auto& down = toRadio[0].mqtt_client_proxy_message();
        EXPECT_EQ(QString::fromStdString(down.topic()), downTopic);
        EXPECT_EQ(QByteArray::fromStdString(down.data()), foreignEnvelope());
        // Published live to a subscription that already existed, so the flag must be off on the
        // way to the radio too.
        EXPECT_FALSE(down.retained());

        // An empty retained payload makes the broker forget the stored message; without this each
        // run would leave one behind under its own root.
        observer->link.publish(upTopic, {}, true); // clear the retained message
        clock.advance(1s);
        EXPECT_EQ(proxy->uplinked(), 1);
        EXPECT_GE(proxy->downlinked(), 1);
    }

    INSTANTIATE_TEST_SUITE_P(Transports, MqttProxyTransportTest,
        ::testing::Values(
            Transport::tcp, Transport::tls, Transport::webSocket, Transport::webSocketTls),
        [](const auto& info) { return test::transportName(info.param).toStdString(); });

    TEST_F(MqttProxyBrokerTest, UplinkIsCountedOnlyWhileConnected)
    {
        const QString root = uniqueProxyRoot();
        // The pattern /# covers all levels below the root, so a message that should not have been
        // sent would show up here and upset the count of two.
        auto observer = observe(broker, Transport::tcp, { root + u"/#"_s });
        proxy->publish(uplinkData(root + u"/a"_s, "before start"));
        EXPECT_EQ(proxy->uplinked(), 0);

        proxy->start(broker.config(Transport::tcp, { root + u"/2/e/PKI/+"_s }), kProxyOwn);
        ASSERT_TRUE(waitForState(State::connected));
        // The zero byte in the middle needs the explicit length 3, and checks that data is not cut
        // as a C string would be.
        proxy->publish(uplinkData(root + u"/data"_s, QByteArray("\x01\x00\x02", 3)));
        meshtastic::MqttClientProxyMessage text;
        text.set_topic((root + u"/json"_s).toStdString());
        text.set_text("{\"x\":\"ж\"}");
        proxy->publish(text);
        // A message with a topic but neither data nor text is not published and not counted, so
        // `uplinked` stays at 2 after three calls.
        meshtastic::MqttClientProxyMessage empty;
        empty.set_topic((root + u"/nothing"_s).toStdString());
        proxy->publish(empty);
        EXPECT_EQ(proxy->uplinked(), 2);
        ASSERT_TRUE(test::waitUntil([&] { return observer->received.size() == 2; }));
        EXPECT_EQ(observer->received[0].payload, QByteArray("\x01\x00\x02", 3));
        EXPECT_EQ(observer->received[1].payload, QByteArray("{\"x\":\"ж\"}"));

        proxy->stop();
        EXPECT_EQ(proxy->state(), State::inactive);
        proxy->publish(uplinkData(root + u"/after"_s, "after stop"));
        // Stopping neither resets the counter nor lets later messages add to it.
        EXPECT_EQ(proxy->uplinked(), 2);
    }

    TEST_F(MqttProxyBrokerTest, CounterChangesNotifyAtMostOnceASecond)
    {
        proxy->start(
            broker.config(Transport::tcp, { uniqueProxyRoot() + u"/2/e/PKI/+"_s }), kProxyOwn);
        ASSERT_TRUE(waitForState(State::connected));
        // Taken after `connected`, so the notifications for the state changes are already in it
        // and the differences below come from the counters alone.
        const int before = notifications;
        for (int i = 0; i < 5; ++i)
            proxy->publish(uplinkData(uniqueProxyRoot(), "x"));
        EXPECT_EQ(notifications, before);
        // Five publishes share one notification a full second after the first: none at 999 ms, one
        // at 1000 ms. The clock does not move during the loop, so the second is counted from a
        // single moment.
        clock.advance(999ms);
        EXPECT_EQ(notifications, before);
        clock.advance(1ms);
        EXPECT_EQ(notifications, before + 1);
        // Nothing changed since, so no further notification comes: the timer is not a repeating
        // one.
        clock.advance(5s);
        EXPECT_EQ(notifications, before + 1);
        EXPECT_EQ(proxy->uplinked(), 5);
    }

    // The broker sends a retained message right behind its answer to the subscription; on a
    // slow UI thread both are queued before the proxy has taken the answer in.
    TEST_F(MqttProxyBrokerTest, ARetainedMessageRightBehindTheSubscriptionGoesDown)
    {
        const QString root = uniqueProxyRoot();
        const QString topic = root + u"/2/e/Main/!aabbccdd"_s;
        auto publisher = observe(broker, Transport::tcp, { topic });
        publisher->link.publish(topic, foreignEnvelope("kept"), true);
        // The broker holds it once it has come back to the publisher.
        ASSERT_TRUE(test::waitUntil([&] { return !publisher->received.isEmpty(); }));
        // A guard and not a last statement, because a failing ASSERT returns from the test early.
        // It is declared after `publisher`, so it runs while that link still exists.
        const auto clearRetained = qScopeGuard([&] { publisher->link.publish(topic, {}, true); });

        {
            // Limited to this block so that the checks below run at full speed. The long timeouts
            // allow for each queued call costing 20 ms, those of the publisher included.
            const SlowUiThread slow(20ms);
            proxy->start(broker.config(Transport::tcp, { root + u"/2/e/Main/+"_s }), kProxyOwn);
            ASSERT_TRUE(waitForState(State::connected, 60s)) << proxy->statusText().toStdString();
            ASSERT_TRUE(test::waitUntil([&] { return !toRadio.isEmpty(); }, 30s));
        }
        const auto& down = toRadio[0].mqtt_client_proxy_message();
        EXPECT_EQ(QString::fromStdString(down.topic()), topic);
        EXPECT_EQ(QByteArray::fromStdString(down.data()), foreignEnvelope("kept"));
        EXPECT_TRUE(down.retained());
        // Exactly one: the early message is neither lost nor delivered a second time once the
        // proxy has taken in the subscription's answer.
        EXPECT_EQ(proxy->downlinked(), 1);
    }

    TEST_F(MqttProxyBrokerTest, DownlinkGoesToTheRadioOneAtATime)
    {
        Journal radioJournal;
        RadioSession session(radioJournal);
        test::FakeRadio radio;
        auto connecting = test::startTask(session.connect(radio.target()));
        ASSERT_TRUE(test::waitUntil([&] { return session.state() == RadioState::ready; }));

        // Writes wait at a gate the test opens, as a slow radio link would.
        std::vector<std::shared_ptr<PendingWait<bool>>> gates;
        radioSend = [&](meshtastic::ToRadio message) -> QCoro::Task<void> {
            auto gate = std::make_shared<PendingWait<bool>>();
            gates.push_back(gate);
            co_await *gate;
            co_await session.send(std::move(message));
        };
        const auto proxyMessagesAtRadio = [&] {
            // The fake radio also receives what the session sends for itself, so just the proxy's
            // messages are picked out.
            QList<meshtastic::MqttClientProxyMessage> found;
            for (const auto& received : radio.received())
                if (received.message.has_mqtt_client_proxy_message())
                    found << received.message.mqtt_client_proxy_message();
            return found;
        };

        // The proxy goes before the radio, the session and the gates its sender uses.
        const auto dropProxy = qScopeGuard([&] { proxy.reset(); });

        // A retained message waits at the broker; it comes down, retained, on subscribing.
        const QString root = uniqueProxyRoot();
        auto publisher = observe(broker, Transport::tcp, { root + u"/unused"_s });
        publisher->link.publish(root + u"/2/e/Main/!aabbccdd"_s, foreignEnvelope("one"), true);
        proxy->start(
            broker.config(Transport::tcp,
                { root + u"/2/e/Main/+"_s, root + u"/2/json/Main/+"_s, root + u"/2/stat/+"_s }),
            kProxyOwn);
        ASSERT_TRUE(waitForState(State::connected));
        // The first write is now stuck at its gate, and it already counts as downlinked: the
        // counter goes up when a write begins, not when it ends.
        ASSERT_TRUE(test::waitUntil([&] { return gates.size() == 1; }));
        EXPECT_EQ(proxy->downlinked(), 1);

        // The next one arrives while the first is still being written: dropped, not queued.
        publisher->link.publish(root + u"/2/e/Main/!aabbccdd"_s, foreignEnvelope("two"), false);
        ASSERT_TRUE(test::waitUntil([&] { return proxy->dropped() == 1; }));
        EXPECT_EQ(proxy->downlinked(), 1);
        gates[0]->settle(true);
        ASSERT_TRUE(test::waitUntil([&] { return proxyMessagesAtRadio().size() == 1; }));
        const auto first = proxyMessagesAtRadio()[0];
        // Topic and payload are those of the first message, which shows that the second did not
        // replace it while it waited.
        EXPECT_EQ(QString::fromStdString(first.topic()), root + u"/2/e/Main/!aabbccdd"_s);
        EXPECT_EQ(QByteArray::fromStdString(first.data()), foreignEnvelope("one"));
        EXPECT_TRUE(first.retained());

        // Filtered out: a status topic and the own node's echo.
        publisher->link.publish(root + u"/2/stat/!aabbccdd"_s, "online", false);
        // The number 2864434397 is kProxyOther and the sender is the own node's id, so this is
        // another node's packet coming back from the own gateway.
        publisher->link.publish(root + u"/2/json/Main/!11223344"_s,
            R"({"from":2864434397,"sender":"!11223344"})", false);
        // One message dropped because the radio was busy plus two filtered ones. Neither of the
        // two opened a gate, as the next wait for a second gate confirms.
        ASSERT_TRUE(test::waitUntil([&] { return proxy->dropped() == 3; }));

        // JSON goes down as text, malformed UTF-8 replaced.
        publisher->link.publish(
            root + u"/2/json/Main/!aabbccdd"_s, QByteArray("{\"t\":\"\xd0\xb6\xff\"}"), false);
        ASSERT_TRUE(test::waitUntil([&] { return gates.size() == 2; }));
        gates[1]->settle(true);
        ASSERT_TRUE(test::waitUntil([&] { return proxyMessagesAtRadio().size() == 2; }));
        const auto json = proxyMessagesAtRadio()[1];
        EXPECT_EQ(QString::fromStdString(json.text()), u"{\"t\":\"ж\uFFFD\"}"_s);
        EXPECT_FALSE(json.has_data());

        // A write that fails is journalled, counted as downlinked, and frees the way.
        test::runTask(session.disconnect(true));
        const qint64 downlinked = proxy->downlinked();
        publisher->link.publish(root + u"/2/e/Main/!aabbccdd"_s, foreignEnvelope("lost"), false);
        ASSERT_TRUE(test::waitUntil([&] { return gates.size() == 3; }));
        gates[2]->settle(true);
        ASSERT_TRUE(test::waitUntil([&] {
            return journal.last() == u"MQTT-прокси: в ноду не ушло: нет соединения с нодой"_s;
        }));
        EXPECT_EQ(proxy->downlinked(), downlinked + 1);
        // A fourth gate proves that the failed write released the slot; if it had not, this
        // message would be counted as dropped and no write would begin.
        publisher->link.publish(root + u"/2/e/Main/!aabbccdd"_s, foreignEnvelope("next"), false);
        ASSERT_TRUE(test::waitUntil([&] { return gates.size() == 4; }));
        gates[3]->settle(true);
        // The write has to end before the session it uses goes.
        EXPECT_TRUE(test::waitUntil([&] {
            return journal.count(u"MQTT-прокси: в ноду не ушло: нет соединения с нодой"_s) == 2;
        }));
        publisher->link.publish(root + u"/2/e/Main/!aabbccdd"_s, {}, true); // clear retained
    }

    TEST_F(MqttProxyTest, NotAuthorizedFailsWithoutRetryUntilStartedAgain)
    {
        test::MqttBrokerStandIn standIn;
        // In MQTT 3.1.1 the CONNACK code 5 means not authorized. Trying again with the same
        // account would not help, so the proxy has to end in `failed` with no timer left.
        standIn.setReturnCode(5);
        const MqttProxyConfig config = proxyPlainConfig(standIn.port(), { u"msh/2/e/PKI/+"_s });
        proxy->start(config, kProxyOwn);
        ASSERT_TRUE(waitForState(State::failed));
        const QString refusal = u"MQTT: соединение отклонено (проверьте учетные данные)"_s;
        EXPECT_EQ(journal,
            QStringList({ u"MQTT-прокси: подключение к "_s + config.description() + u" (#1)"_s,
                u"MQTT-прокси: "_s + refusal }));
        EXPECT_EQ(proxy->statusText(), u"Отключено — "_s + refusal);
        EXPECT_EQ(clock.pendingTimers(), 0);
        // Far beyond the longest retry delay of 30 s, so a retry scheduled by mistake would have
        // shown up as a second connect.
        clock.advance(10min);
        EXPECT_EQ(standIn.connects().size(), 1);

        // The same configuration starts over after a failure, with the new own number.
        standIn.setReturnCode(0);
        proxy->start(config, 0xab);
        ASSERT_TRUE(test::waitUntil([&] { return standIn.connects().size() == 2; }));
        // The own number appears in the client id as eight hex digits, so 0xab becomes 000000ab.
        // What follows the last hyphen is not checked.
        EXPECT_TRUE(standIn.connects()[1].clientId.startsWith(u"KorvaneMeshMqttProxy-000000ab-"_s));
        EXPECT_EQ(journal.size(), 3);
        EXPECT_EQ(
            journal.last(), u"MQTT-прокси: подключение к "_s + config.description() + u" (#1)"_s);
    }

    TEST_F(MqttProxyTest, ServerUnavailableRetriesOnTheGrowingSchedule)
    {
        test::MqttBrokerStandIn standIn;
        // Code 3 means the server is unavailable, which may pass, so unlike codes 4 and 5 it leads
        // to a retry.
        standIn.setReturnCode(3);
        const QString refusal = u"MQTT: Соединение отклонено: Invalid Server"_s;
        // No topics: the stand-in speaks no SUBSCRIBE.
        proxy->start(proxyPlainConfig(standIn.port()), std::nullopt);

        // The delay doubles up to a ceiling: after 16 s the next would be 32 s, which is cut to 30
        // s and stays there.
        const std::chrono::seconds expected[] = { 1s, 2s, 4s, 8s, 16s, 30s, 30s };
        int attempts = 1;
        for (const auto delay : expected) {
            SCOPED_TRACE(delay.count());
            // All three conditions are needed. The state alone could still be that of the round
            // before, while the timer and the number of connects show that this round's attempt
            // was refused and the next one is scheduled.
            ASSERT_TRUE(test::waitUntil([&] {
                return proxy->state() == State::reconnecting && clock.pendingTimers() == 1
                    && standIn.connects().size() == attempts;
            }));
            EXPECT_EQ(proxy->statusText(),
                u"Восстановление (попытка "_s + QString::number(attempts) + u") — "_s + refusal);
            // The virtual clock has not moved since the timer was set, so the whole delay is left
            // and can be compared exactly.
            EXPECT_EQ(clock.nextTimerIn(), std::optional<std::chrono::milliseconds>(delay));
            clock.advance(delay);
            ++attempts;
        }
        // Seven retries on top of the first attempt make eight refusals. The pending timer is the
        // second 30 s one, which the step below uses up.
        ASSERT_TRUE(test::waitUntil([&] {
            return journal.count(u"MQTT-прокси: "_s + refusal) == attempts
                && clock.pendingTimers() == 1;
        }));
        // Without an own number the client id has the word unknown in its place.
        EXPECT_TRUE(standIn.connects()[0].clientId.startsWith(u"KorvaneMeshMqttProxy-unknown-"_s));

        // A success starts the series over.
        standIn.setReturnCode(0);
        clock.advance(30s);
        ASSERT_TRUE(waitForState(State::connected));
        // Both the delay and the attempt number start over, so a later loss is first retried after
        // 1 s and not after 30 s.
        EXPECT_EQ(proxy->nextRetryDelay(), 1s);
        EXPECT_EQ(proxy->attempt(), 0);
    }

    TEST_F(MqttProxyTest, StopDuringAPendingConnectLeavesNoTrace)
    {
        test::MqttBrokerStandIn standIn;
        standIn.setSilent();
        proxy->start(proxyPlainConfig(standIn.port()), kProxyOwn);
        // The connect has arrived and gets no answer, so stop() meets an attempt that is really
        // under way and not one yet to begin.
        ASSERT_TRUE(test::waitUntil([&] { return standIn.connects().size() == 1; }));
        const QStringList linesBefore = journal;
        proxy->stop();
        // Checked right after stop(), without running the event loop: the change to `inactive` is
        // made inside the call.
        EXPECT_EQ(states, QList<State>({ State::connecting, State::inactive }));
        // The abandoned client goes away; nothing it or its attempt did comes back.
        ASSERT_TRUE(test::waitUntil([&] { return standIn.connectionsClosed() == 1; }));
        // The condition never holds, so this just lets events run for 200 ms, time enough for a
        // late result of the abandoned attempt to show. The false it returns is ignored on
        // purpose.
        test::waitUntil([] { return false; }, 200ms);
        EXPECT_EQ(journal, linesBefore);
        EXPECT_EQ(states, QList<State>({ State::connecting, State::inactive }));
        EXPECT_EQ(proxy->statusText(), u"Неактивно"_s);
        EXPECT_EQ(clock.pendingTimers(), 0);
    }

    TEST_F(MqttProxyTest, ANewConfigurationOvertakesThePendingAttempt)
    {
        test::MqttBrokerStandIn silent;
        silent.setSilent();
        test::MqttBrokerStandIn refusing;
        // Code 4 rejects the user name or password and, like code 5, is final. The second attempt
        // thus ends by itself in a state that the silent one could not have caused.
        refusing.setReturnCode(4);
        proxy->start(proxyPlainConfig(silent.port()), kProxyOwn);
        ASSERT_TRUE(test::waitUntil([&] { return silent.connects().size() == 1; }));
        proxy->start(proxyPlainConfig(refusing.port()), kProxyOwn);
        ASSERT_TRUE(waitForState(State::failed));
        test::waitUntil([] { return false; }, 200ms);
        // Two lines about connecting and one refusal. A fourth would mean that the overtaken
        // attempt had reported its own end.
        EXPECT_EQ(journal.size(), 3) << journal.join(u'\n').toStdString();
        EXPECT_TRUE(journal[1].contains(QString::number(refusing.port())));
        EXPECT_EQ(proxy->state(), State::failed);
    }

    TEST_F(MqttProxyTest, AnEqualConfigurationChangesOnlyTheOwnNumber)
    {
        test::MqttBrokerStandIn silent;
        silent.setSilent();
        const MqttProxyConfig config = proxyPlainConfig(silent.port());
        proxy->start(config, kProxyOwn);
        ASSERT_TRUE(test::waitUntil([&] { return silent.connects().size() == 1; }));
        // The connection is left alone although the own number differs, because that number is not
        // part of the configuration. It is thus possible to pass in a newly learned number without
        // disturbing a pending attempt.
        proxy->start(config, kProxyOther);
        test::waitUntil([] { return false; }, 100ms);
        EXPECT_EQ(silent.connects().size(), 1);
        EXPECT_EQ(journal.size(), 1);
        EXPECT_EQ(proxy->state(), State::connecting);
        proxy->stop();
        // A second stop() must not notify with a new transition or add a line.
        proxy->stop(); // idle: nothing more
        EXPECT_EQ(states, QList<State>({ State::connecting, State::inactive }));
    }

    TEST_F(MqttProxyTest, DisposeDuringAPendingConnectEndsEverything)
    {
        test::MqttBrokerStandIn silent;
        silent.setSilent();
        proxy->start(proxyPlainConfig(silent.port()), kProxyOwn);
        ASSERT_TRUE(test::waitUntil([&] { return silent.connects().size() == 1; }));
        proxy->dispose();
        const int notified = notifications;
        // The topic makes this configuration differ from the first, so it would normally replace
        // it. That nothing happens is due to dispose(), after which start() has no effect.
        proxy->start(proxyPlainConfig(silent.port(), { u"x"_s }), kProxyOwn);
        EXPECT_EQ(notifications, notified);
        ASSERT_TRUE(test::waitUntil([&] { return silent.connectionsClosed() == 1; }));
        // Destroying the proxy after dispose() has to be quiet as well: the single journal line is
        // the one from the first start().
        proxy.reset();
        test::waitUntil([] { return false; }, 100ms);
        EXPECT_EQ(journal.size(), 1);
    }

    TEST_F(MqttProxyTest, BrokerLossGivesTheLostLineAndRetriesUntilItIsBack)
    {
        // A real broker is needed because the proxy must first subscribe and then lose an
        // established connection.
        if (!test::MosquittoProcess::isInstalled())
            GTEST_SKIP() << "mosquitto is not installed";
        QTemporaryDir folder;
        test::MosquittoProcess mosquitto(folder.path());
        ASSERT_TRUE(mosquitto.start());
        const MqttProxyConfig config = proxyPlainConfig(mosquitto.port(), { u"msh/2/e/PKI/+"_s });
        proxy->start(config, kProxyOwn);
        ASSERT_TRUE(waitForState(State::connected));

        mosquitto.stop();
        ASSERT_TRUE(waitForState(State::reconnecting));
        EXPECT_EQ(journal.last(), u"MQTT: соединение потеряно"_s);
        EXPECT_EQ(proxy->lastError(), u"MQTT: соединение потеряно"_s);
        // Attempt 0, as the connection was lost after a success and no attempt to restore it has
        // been made yet.
        EXPECT_EQ(proxy->statusText(), u"Восстановление (попытка 0) — MQTT: соединение потеряно"_s);

        for (const auto delay : { 1s, 2s, 4s }) {
            SCOPED_TRACE(delay.count());
            ASSERT_EQ(clock.nextTimerIn(), std::optional<std::chrono::milliseconds>(delay));
            const qsizetype lines = journal.size();
            clock.advance(delay);
            ASSERT_TRUE(test::waitUntil([&] {
                // Each round adds two lines, one for the attempt and one for its failure. Counting
                // them, and not just looking at the state, avoids accepting the `reconnecting`
                // left from before the clock moved.
                return journal.size() == lines + 2 && proxy->state() == State::reconnecting;
            }));
            EXPECT_EQ(journal.last(), u"MQTT-прокси: Не удается подключиться к брокеру"_s);
        }

        // The configuration keeps the port read before the first start, so the broker has to come
        // back on that same port for the retry to find it.
        ASSERT_TRUE(mosquitto.start());
        // The fourth delay of the series, after 1, 2 and 4 s. A shorter step would leave the timer
        // pending and the proxy in `reconnecting`.
        clock.advance(8s);
        ASSERT_TRUE(waitForState(State::connected));
        EXPECT_EQ(proxy->nextRetryDelay(), 1s);
        EXPECT_EQ(clock.pendingTimers(), 0);
        mosquitto.stop();
        ASSERT_TRUE(waitForState(State::reconnecting));
        // A second loss begins again at 1 s, which confirms on a real connection that success
        // resets the schedule.
        EXPECT_EQ(clock.nextTimerIn(), std::optional<std::chrono::milliseconds>(1s));
    }

} // namespace
} // namespace korvane
