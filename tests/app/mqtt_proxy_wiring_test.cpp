#include "app_fixture.h"

#include "app/app_setting_keys.h"
#include "app/chat_providers.h"
#include "app/config_providers.h"
#include "app/radio_handler.h"
#include "app/service_providers.h"
#include "app/settings_access.h"
#include "core/proto/message_codec.h"
#include "core/radio/radio_session.h"
#include "mqtt/mqtt_proxy.h"

#include "meshtastic/mqtt.pb.h"

#include "support/fake_radio.h"
#include "support/mosquitto_process.h"
#include "support/mqtt_test_client.h"
#include "support/task_runner.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {

void PrintTo(MqttProxyState state, std::ostream* out)
{
    *out << mqttProxyStateName(state).toStdString();
}

namespace {

    using test::FakeNode;
    using test::FakeRadio;
    using State = MqttProxyState;

    constexpr quint32 radioA = 0x1234abcd;
    const QString attemptPrefix = u"MQTT-прокси: подключение к "_s;
    const QString refusal = u"MQTT: соединение отклонено (проверьте учетные данные)"_s;

    // A packet another gateway published for the mesh: the downlink filter lets it through.
    QByteArray foreignEnvelope(const char* text)
    {
        meshtastic::ServiceEnvelope envelope;
        envelope.set_gateway_id("!aabbccdd");
        envelope.set_channel_id("Дача");
        meshtastic::MeshPacket& packet = *envelope.mutable_packet();
        packet.set_from(0xaabbccdd);
        packet.set_to(0xffffffff);
        packet.mutable_decoded()->set_payload(text);
        return proto::toBuffer(envelope);
    }

    meshtastic::ModuleConfig mqttSection(quint16 port, const QString& username = {},
        const QString& password = {}, bool mapReporting = false)
    {
        meshtastic::ModuleConfig section;
        meshtastic::ModuleConfig_MQTTConfig& mqtt = *section.mutable_mqtt();
        mqtt.set_enabled(true);
        mqtt.set_proxy_to_client_enabled(true);
        mqtt.set_address(("127.0.0.1:" + QByteArray::number(port)).toStdString());
        mqtt.set_username(username.toStdString());
        mqtt.set_password(password.toStdString());
        mqtt.set_map_reporting_enabled(mapReporting);
        return section;
    }

    // The standard radio with its MQTT module handing its traffic to the application, on the
    // broker at `port`, and both channels taking downlink.
    FakeNode proxyNode(quint16 port, const QString& username = {}, const QString& password = {})
    {
        FakeNode node = FakeNode::standard(radioA);
        for (meshtastic::Channel& channel : node.channels)
            channel.mutable_settings()->set_downlink_enabled(true);
        node.moduleConfigs = { mqttSection(port, username, password) };
        return node;
    }

    const QStringList standardTopics { u"msh/2/e/LongFast/+"_s, u"msh/2/e/Дача/+"_s,
        u"msh/2/e/PKI/+"_s };

    // The application's providers with the real packet writer, a private mosquitto and a fake
    // radio: what runs is the wiring as the application view starts it.
    class MqttProxyWiringTest : public test::AppFixture {
    protected:
        MqttProxyWiringTest()
        {
            realWriter = true;
            makeContainer();
        }
        ~MqttProxyWiringTest() override
        {
            // The proxy goes before the broker it is connected to.
            container.reset();
        }

        void SetUp() override
        {
            if (!test::MosquittoProcess::isInstalled())
                GTEST_SKIP() << "mosquitto is not installed";
            ASSERT_TRUE(test::runTask(prepareNodeDb(*container)).finished);
            // What the application view does at start.
            service = container->listen(mqttProxyProvider, [](const auto&) {});
            targets = container->listen(_mqttProxyTargetProvider,
                [this](const std::optional<MqttProxyConfig>&) { ++recomputed; });
        }

        std::shared_ptr<RadioSession> session() { return container->read(radioProvider); }
        MqttProxy& proxy() { return *container->read(mqttProxyProvider); }

        void connectTo(FakeRadio& radio)
        {
            const auto link = session();
            test::startTask(link->connect(radio.target(clock)));
            ASSERT_TRUE(test::waitUntil([&] {
                return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy();
            }));
        }

        bool waitForState(State state)
        {
            return test::waitUntil([&] { return proxy().state() == state; });
        }

        // Connected with exactly `topics`.
        bool waitConnectedWith(const QStringList& topics)
        {
            return test::waitUntil([&] {
                return proxy().state() == State::connected && proxy().config()
                    && proxy().config()->topics() == topics;
            });
        }

        qsizetype attempts()
        {
            qsizetype count = 0;
            for (const QString& text : journalTexts())
                count += text.startsWith(attemptPrefix) ? 1 : 0;
            return count;
        }

        // Stores `value` under "mqtt.proxyLocal" and waits until the providers have read it.
        void setProxyLocal(const QString& value)
        {
            const QString key = AppSettingKeys::mqttProxyLocal();
            test::resultOf(saveSetting(*container, key, value));
            ASSERT_TRUE(test::waitUntil(
                [&] { return container->read(settingTextsProvider)->value(key) == value; }));
        }

        // A broker client of the test's own, subscribed to `topics`.
        std::unique_ptr<test::MqttTestClient> observe(const QStringList& topics)
        {
            auto observer = std::make_unique<test::MqttTestClient>();
            EXPECT_TRUE(observer->connectTo(mosquitto.port()));
            for (const QString& topic : topics)
                EXPECT_TRUE(observer->subscribe(topic));
            return observer;
        }

        QList<meshtastic::MqttClientProxyMessage> proxyMessagesAt(const FakeRadio& radio)
        {
            QList<meshtastic::MqttClientProxyMessage> found;
            for (const auto& received : radio.received())
                if (received.message.has_mqtt_client_proxy_message())
                    found << received.message.mqtt_client_proxy_message();
            return found;
        }

        QTemporaryDir brokerDir;
        test::MosquittoProcess mosquitto { brokerDir.path() };
        ProviderSubscription service;
        ProviderSubscription targets;
        int recomputed = 0;
    };

    // The proxy waits for a ready radio, starts on its MQTT settings and channels, relays both
    // ways, shows in the keep-alive status and stops when the radio goes.
    TEST_F(MqttProxyWiringTest, StartsWhenTheRadioIsReadyAndRelaysBothWays)
    {
        ASSERT_TRUE(mosquitto.start());
        FakeRadio radio(proxyNode(mosquitto.port()));
        EXPECT_EQ(proxy().state(), State::inactive);
        EXPECT_EQ(container->read(_mqttProxyTargetProvider), std::nullopt);

        connectTo(radio);
        ASSERT_TRUE(waitConnectedWith(standardTopics)) << proxy().statusText().toStdString();
        EXPECT_EQ(proxy().config()->host(), u"127.0.0.1"_s);
        EXPECT_EQ(proxy().config()->port(), mosquitto.port());
        EXPECT_FALSE(proxy().config()->tls());
        EXPECT_TRUE(journalTexts().contains(
            u"MQTT-прокси: подключено, темы: msh/2/e/LongFast/+, msh/2/e/Дача/+, msh/2/e/PKI/+"_s));

        // Up: what the radio hands over reaches the broker, retain flag and all.
        auto observer = observe({ u"msh/2/stat/+"_s });
        meshtastic::FromRadio up;
        meshtastic::MqttClientProxyMessage& upMessage = *up.mutable_mqtt_client_proxy_message();
        upMessage.set_topic("msh/2/stat/!1234abcd");
        upMessage.set_text("online");
        upMessage.set_retained(true);
        radio.send(up);
        ASSERT_TRUE(test::waitUntil([&] { return !observer->received().isEmpty(); }));
        EXPECT_EQ(observer->received()[0].topic, u"msh/2/stat/!1234abcd"_s);
        EXPECT_EQ(observer->received()[0].payload, QByteArray("online"));
        EXPECT_EQ(proxy().uplinked(), 1);
        // Retained at the broker: a client that comes later still gets it.
        auto late = observe({ u"msh/2/stat/+"_s });
        ASSERT_TRUE(test::waitUntil([&] { return !late->received().isEmpty(); }));
        EXPECT_TRUE(late->received()[0].retained);

        // Down: another gateway's packet on a followed channel reaches the radio.
        observer->publish(u"msh/2/e/Дача/!aabbccdd"_s, foreignEnvelope("привет"), false);
        ASSERT_TRUE(test::waitUntil([&] { return proxyMessagesAt(radio).size() == 1; }));
        const meshtastic::MqttClientProxyMessage down = proxyMessagesAt(radio)[0];
        EXPECT_EQ(QString::fromStdString(down.topic()), u"msh/2/e/Дача/!aabbccdd"_s);
        EXPECT_EQ(QByteArray::fromStdString(down.data()), foreignEnvelope("привет"));

        // The keep-alive status follows the link and the proxy.
        const std::optional<KeepAliveStatus> status = container->read(_keepAliveStatusProvider);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->text, u"Подключено · MQTT: Подключено"_s);
        EXPECT_EQ(status->title, u"Korvane Mesh: "_s + session()->target()->title());

        observer->publish(u"msh/2/stat/!1234abcd"_s, {}, true); // clear the retained one
        ASSERT_TRUE(test::runTask(session()->disconnect(true)).finished);
        ASSERT_TRUE(waitForState(State::inactive));
        EXPECT_EQ(container->read(_keepAliveStatusProvider), std::nullopt);
        EXPECT_EQ(attempts(), 1);
    }

    // "mqtt.proxyLocal": only "false" stops the proxy; anything else keeps the connection it has.
    TEST_F(MqttProxyWiringTest, ProxyLocalFalseStopsItAndOtherValuesKeepIt)
    {
        ASSERT_TRUE(mosquitto.start());
        FakeRadio radio(proxyNode(mosquitto.port()));
        connectTo(radio);
        ASSERT_TRUE(waitConnectedWith(standardTopics));
        const qsizetype before = attempts();

        for (const QString& kept : { u"true"_s, u"FALSE"_s, u"0"_s, QString() }) {
            SCOPED_TRACE(kept.toStdString());
            setProxyLocal(kept);
            EXPECT_EQ(proxy().state(), State::connected);
        }
        EXPECT_EQ(attempts(), before);

        setProxyLocal(u"false"_s);
        ASSERT_TRUE(waitForState(State::inactive));
        EXPECT_EQ(container->read(_mqttProxyTargetProvider), std::nullopt);
        EXPECT_EQ(proxy().statusText(), u"Неактивно"_s);

        setProxyLocal(u"true"_s);
        ASSERT_TRUE(waitConnectedWith(standardTopics));
        EXPECT_EQ(attempts(), before + 1);
    }

    // A recomputed target that comes out equal keeps the connection; a renamed channel gives new
    // topics and a new connection.
    TEST_F(MqttProxyWiringTest, ChannelRenameRestartsAndAnEqualTargetKeepsTheConnection)
    {
        ASSERT_TRUE(mosquitto.start());
        FakeRadio radio(proxyNode(mosquitto.port()));
        connectTo(radio);
        ASSERT_TRUE(waitConnectedWith(standardTopics));
        const qsizetype before = attempts();

        // The MQTT section changes in a field the connection does not use.
        const int seen = recomputed;
        meshtastic::FromRadio section;
        *section.mutable_module_config() = mqttSection(mosquitto.port(), {}, {}, true);
        radio.send(section);
        ASSERT_TRUE(test::waitUntil([&] { return recomputed > seen; }));
        test::waitUntil([] { return false; }, 100ms);
        EXPECT_EQ(proxy().state(), State::connected);
        EXPECT_EQ(attempts(), before);

        meshtastic::FromRadio renamed;
        *renamed.mutable_channel() = radio.node().channels[1];
        renamed.mutable_channel()->mutable_settings()->set_name("Огород");
        radio.send(renamed);
        const QStringList renamedTopics { u"msh/2/e/LongFast/+"_s, u"msh/2/e/Огород/+"_s,
            u"msh/2/e/PKI/+"_s };
        ASSERT_TRUE(waitConnectedWith(renamedTopics));
        EXPECT_EQ(attempts(), before + 1);

        // Traffic follows the new name.
        auto observer = observe({});
        observer->publish(u"msh/2/e/Огород/!aabbccdd"_s, foreignEnvelope("огород"), false);
        ASSERT_TRUE(test::waitUntil([&] { return proxyMessagesAt(radio).size() == 1; }));
        EXPECT_EQ(proxyMessagesAt(radio)[0].topic(), "msh/2/e/Огород/!aabbccdd");
    }

    // A broker that refuses the radio's credentials: the proxy fails, says so in its state and
    // the journal (never with the password), and waits; an equal target then tries again.
    TEST_F(MqttProxyWiringTest, RefusedCredentialsFailUntilTheTargetComesAgain)
    {
        mosquitto.requireLogin(u"korvane"_s, u"right-secret"_s);
        ASSERT_TRUE(mosquitto.start());
        FakeRadio radio(proxyNode(mosquitto.port(), u"korvane"_s, u"wrong-secret"_s));
        connectTo(radio);
        ASSERT_TRUE(waitForState(State::failed));
        EXPECT_EQ(proxy().statusText(), u"Отключено — "_s + refusal);
        EXPECT_EQ(proxy().lastError(), refusal);
        EXPECT_TRUE(journalTexts().contains(u"MQTT-прокси: "_s + refusal));
        EXPECT_EQ(container->read(_keepAliveStatusProvider)->text,
            u"Подключено · MQTT: Отключено — "_s + refusal);
        // Failed for good: no retry however long it waits, and the radio link is untouched.
        advance(5min);
        test::waitUntil([] { return false; }, 100ms);
        EXPECT_EQ(attempts(), 1) << journalTexts().join(u'\n').toStdString();
        EXPECT_EQ(proxy().state(), State::failed);
        EXPECT_EQ(session()->state(), RadioState::ready);

        // The broker now takes that password; the same target, computed again, reconnects.
        mosquitto.stop();
        mosquitto.requireLogin(u"korvane"_s, u"wrong-secret"_s);
        ASSERT_TRUE(mosquitto.start());
        meshtastic::FromRadio section;
        *section.mutable_module_config()
            = mqttSection(mosquitto.port(), u"korvane"_s, u"wrong-secret"_s, true);
        radio.send(section);
        ASSERT_TRUE(waitConnectedWith(standardTopics)) << proxy().statusText().toStdString();
        EXPECT_EQ(attempts(), 2);
        for (const QString& text : journalTexts())
            EXPECT_FALSE(text.contains(u"secret"_s)) << text.toStdString();
    }

    // The channels read only after the MQTT section: no target until they come, then one
    // connection with their topics (a target without them connected, then connected again).
    class MqttProxyChannelsLateTest : public MqttProxyWiringTest {
    protected:
        MqttProxyChannelsLateTest()
        {
            container->overrideWith(
                channelsProvider, [this](ProviderRef<AsyncValue<QList<MeshChannel>>>& ref) {
                    if (!channelsRead)
                        return AsyncValue<QList<MeshChannel>>::loading();
                    return channelsProvider.build()(ref);
                });
        }

        bool channelsRead = false;
    };

    TEST_F(MqttProxyChannelsLateTest, NoTargetUntilTheChannelsAreRead)
    {
        ASSERT_TRUE(mosquitto.start());
        FakeRadio radio(proxyNode(mosquitto.port()));
        connectTo(radio);
        ASSERT_TRUE(test::waitUntil([&] {
            const auto row = container->read(moduleConfigProvider(u"mqtt"_s));
            return row.hasValue() && row.value() && row.value()->has_mqtt();
        }));
        EXPECT_EQ(container->read(_mqttProxyTargetProvider), std::nullopt);
        EXPECT_EQ(attempts(), 0) << journalTexts().join(u'\n').toStdString();

        channelsRead = true;
        container->invalidate(channelsProvider);
        ASSERT_TRUE(waitConnectedWith(standardTopics)) << proxy().statusText().toStdString();
        EXPECT_EQ(attempts(), 1) << journalTexts().join(u'\n').toStdString();
    }

} // namespace
} // namespace korvane
