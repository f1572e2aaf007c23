#include "mqtt/mqtt_client_link.h"

#include "support/mosquitto_process.h"
#include "support/mqtt_broker_stand_in.h"
#include "support/mqtt_test_broker.h"
#include "support/reserved_port.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::MqttTestBroker;
    using BrokerTransport = MqttTestBroker::Transport;

    // A unique topic prefix, so that tests sharing the broker never see each other's messages.
    QString uniqueRoot() { return u"korvane-test/"_s + QUuid::createUuid().toString(QUuid::Id128); }

    // The refusal a finished task ended with, or nothing.
    std::optional<MqttRejected> refusalOf(const test::TaskOutcome& outcome)
    {
        if (!outcome.error)
            return std::nullopt;
        try {
            std::rethrow_exception(outcome.error);
        } catch (const MqttRejected& rejected) {
            return rejected;
        } catch (...) {
            return std::nullopt;
        }
    }

    // A link with everything it received.
    struct Observed {
        explicit Observed(const QString& trustStore = {})
        {
            link.setTrustStore(trustStore);
            QObject::connect(&link, &MqttClientLink::inbound, &link,
                [this](const MqttInboundMessage& message) { received << message; });
            QObject::connect(&link, &MqttClientLink::lost, &link, [this] { ++lost; });
        }

        MqttClientLink link { Clock::system() };
        QList<MqttInboundMessage> received;
        int lost = 0;
    };

    MqttProxyConfig plainConfig(quint16 port, QString host = u"127.0.0.1"_s)
    {
        return MqttProxyConfig({ .host = std::move(host), .port = port });
    }

    TEST(MqttClientLinkTest, ClientIdNamesTheNodeAndVaries)
    {
        const QRegularExpression shape(
            u"^KorvaneMeshMqttProxy-(unknown|[0-9a-f]{8})-[0-9a-f]{4}$"_s);
        EXPECT_TRUE(shape.match(MqttClientLink::clientId(std::nullopt)).hasMatch());
        const QString id = MqttClientLink::clientId(0xab);
        EXPECT_TRUE(id.startsWith(u"KorvaneMeshMqttProxy-000000ab-"_s)) << id.toStdString();
        EXPECT_TRUE(shape.match(id).hasMatch());
        QSet<QString> ids;
        for (int i = 0; i < 20; ++i)
            ids << MqttClientLink::clientId(0xab);
        EXPECT_GT(ids.size(), 1);
    }

    TEST(MqttClientLinkTest, ServerUriByTransport)
    {
        const struct {
            MqttProxyConfig::Fields fields;
            const char* uri;
        } cases[] = {
            { { .host = u"mqtt.local"_s, .port = 1883 }, "tcp://mqtt.local:1883" },
            { { .host = u"mqtt.local"_s, .port = 8883, .tls = true }, "ssl://mqtt.local:8883" },
            { { .host = u"[::1]"_s, .port = 1884 }, "tcp://[::1]:1884" },
            { { .host = u"ws://mqtt.local/mqtt"_s, .port = 80, .webSocket = true },
                "ws://mqtt.local:80/mqtt" },
            { { .host = u"wss://mqtt.local"_s, .port = 443, .tls = true, .webSocket = true },
                "wss://mqtt.local:443" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.uri);
            EXPECT_EQ(
                MqttClientLink::serverUri(MqttProxyConfig(c.fields)), QString::fromUtf8(c.uri));
        }
    }

    TEST(MqttClientLinkTest, RefusalsByReturnCode)
    {
        const struct {
            int code;
            const char* message;
            bool fatal;
        } cases[] = {
            { 1, "MQTT: Соединение отклонено: Unacceptable Protocol version", false },
            { 2, "MQTT: Соединение отклонено: Invalid Id", true },
            { 3, "MQTT: Соединение отклонено: Invalid Server", false },
            { 4, "MQTT: соединение отклонено (проверьте учетные данные)", true },
            { 5, "MQTT: соединение отклонено (проверьте учетные данные)", true },
        };
        test::MqttBrokerStandIn standIn;
        ASSERT_NE(standIn.port(), 0);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.code);
            standIn.setReturnCode(c.code);
            MqttClientLink link;
            const auto outcome = test::runTask(
                link.connect(plainConfig(standIn.port()), MqttClientLink::clientId(std::nullopt)));
            ASSERT_TRUE(outcome.finished);
            const auto refusal = refusalOf(outcome);
            ASSERT_TRUE(refusal) << test::errorText(outcome).toStdString();
            EXPECT_EQ(refusal->message(), QString::fromUtf8(c.message));
            EXPECT_EQ(refusal->isFatal(), c.fatal);
            EXPECT_FALSE(link.isConnected());
        }
    }

    TEST(MqttClientLinkTest, UnreachableBrokerAndEmptyHostAreRetryableRefusals)
    {
        const test::ReservedPort closed;
        ASSERT_NE(closed.port(), 0);
        for (const MqttProxyConfig& config :
            { plainConfig(closed.port()), plainConfig(1883, {}) }) {
            SCOPED_TRACE(config.description().toStdString());
            MqttClientLink link;
            const auto outcome = test::runTask(link.connect(config, u"id"_s));
            const auto refusal = refusalOf(outcome);
            ASSERT_TRUE(refusal) << test::errorText(outcome).toStdString();
            EXPECT_EQ(refusal->message(), u"Не удается подключиться к брокеру"_s);
            EXPECT_FALSE(refusal->isFatal());
        }
    }

    TEST(MqttClientLinkTest, ConnectCarriesIdCleanSessionKeepAliveAndCredentialsOnlyWithAUser)
    {
        test::MqttBrokerStandIn standIn;
        MqttClientLink link;
        MqttProxyConfig::Fields fields { .host = u"127.0.0.1"_s, .port = standIn.port() };
        fields.username = u"alice"_s;
        fields.password = u"s3cret"_s;
        ASSERT_EQ(test::errorText(test::runTask(link.connect(MqttProxyConfig(fields), u"id-1"_s))),
            u"<no error>"_s);
        EXPECT_TRUE(link.isConnected());
        fields.username.clear();
        ASSERT_EQ(test::errorText(test::runTask(link.connect(MqttProxyConfig(fields), u"id-2"_s))),
            u"<no error>"_s);

        ASSERT_EQ(standIn.connects().size(), 2);
        const auto& first = standIn.connects()[0];
        EXPECT_EQ(first.clientId, u"id-1"_s);
        EXPECT_TRUE(first.cleanSession);
        EXPECT_EQ(first.keepAlive, 60);
        EXPECT_EQ(first.protocolLevel, 4); // MQTT 3.1.1
        EXPECT_EQ(first.username, u"alice"_s);
        EXPECT_EQ(first.password, QByteArray("s3cret"));
        const auto& second = standIn.connects()[1];
        EXPECT_EQ(second.clientId, u"id-2"_s);
        EXPECT_FALSE(second.username);
        EXPECT_FALSE(second.password);
        // The second connect ended the first client.
        EXPECT_TRUE(test::waitUntil([&] { return standIn.connectionsClosed() >= 1; }));
    }

    TEST(MqttClientLinkTest, DisconnectDuringAPendingConnectEndsItAndClosesTheSocket)
    {
        test::MqttBrokerStandIn standIn;
        standIn.setSilent();
        MqttClientLink link;
        int lost = 0;
        QObject::connect(&link, &MqttClientLink::lost, &link, [&] { ++lost; });
        auto outcome = test::startTask(link.connect(plainConfig(standIn.port()), u"id"_s));
        ASSERT_TRUE(test::waitUntil([&] { return standIn.connects().size() == 1; }));
        link.disconnect();
        ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
        EXPECT_EQ(test::errorText(*outcome), u"MQTT: подключение прервано"_s);
        EXPECT_TRUE(test::waitUntil([&] { return standIn.connectionsClosed() == 1; }));
        EXPECT_EQ(lost, 0);
        EXPECT_FALSE(link.hasClient());
    }

    TEST(MqttClientLinkTest, WithoutAClientSubscribeAndPublishDoNothing)
    {
        MqttClientLink link;
        link.publish(u"a/b"_s, "x", false);
        EXPECT_EQ(test::errorText(test::runTask(link.subscribe({ u"a/+"_s }))), u"<no error>"_s);
    }

    class MqttClientLinkBrokerTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            const auto found = MqttTestBroker::fromEnvironment();
            if (!found)
                GTEST_SKIP() << "KORVANE_MQTT_* are unset: the test broker runs under scripts/test";
            broker = *found;
        }

        // Connects and subscribes `observed` to `topics` over `transport`.
        void connectAndSubscribe(
            Observed& observed, BrokerTransport transport, const QStringList& topics)
        {
            const MqttProxyConfig config = broker.config(transport, topics);
            const auto connected = test::runTask(observed.link.connect(
                config, u"t-"_s + QUuid::createUuid().toString(QUuid::Id128)));
            ASSERT_EQ(test::errorText(connected), u"<no error>"_s);
            ASSERT_EQ(
                test::errorText(test::runTask(observed.link.subscribe(topics))), u"<no error>"_s);
        }

        MqttTestBroker broker;
    };

    class MqttClientLinkTransportTest : public MqttClientLinkBrokerTest,
                                        public ::testing::WithParamInterface<BrokerTransport> { };

    TEST_P(MqttClientLinkTransportTest, SubscribesPublishesRetainedAndALateSubscriberGetsIt)
    {
        const QString root = uniqueRoot();
        const QString topic = root + u"/2/e/Main/!0000abcd"_s;
        Observed first(broker.caFile);
        connectAndSubscribe(first, GetParam(), { root + u"/2/e/Main/+"_s });

        first.link.publish(topic, QByteArray("\x00\x01payload", 9), true);
        ASSERT_TRUE(test::waitUntil([&] { return first.received.size() == 1; }));
        EXPECT_EQ(first.received[0].topic, topic);
        EXPECT_EQ(first.received[0].payload, QByteArray("\x00\x01payload", 9));

        Observed late(broker.caFile);
        connectAndSubscribe(late, GetParam(), { root + u"/2/e/+/+"_s });
        ASSERT_TRUE(test::waitUntil([&] { return late.received.size() == 1; }));
        EXPECT_EQ(late.received[0].payload, QByteArray("\x00\x01payload", 9));
        EXPECT_TRUE(late.received[0].retained);

        // Clear the retained message for whoever comes next.
        first.link.publish(topic, {}, true);
        EXPECT_TRUE(test::waitUntil([&] { return late.received.size() == 2; }));
        EXPECT_EQ(first.lost + late.lost, 0);
    }

    INSTANTIATE_TEST_SUITE_P(Transports, MqttClientLinkTransportTest,
        ::testing::Values(BrokerTransport::tcp, BrokerTransport::tls, BrokerTransport::webSocket,
            BrokerTransport::webSocketTls),
        [](const auto& info) {
            return test::transportName(info.param).replace(u'-', u'_').toStdString();
        });

    TEST_F(MqttClientLinkBrokerTest, TlsRefusesACertificateForAnotherNameOrAnUntrustedCa)
    {
        const struct {
            const char* name;
            BrokerTransport transport;
            QString trustStore;
        } cases[] = {
            { "certificate for another host", BrokerTransport::tlsOtherName, broker.caFile },
            { "test CA not in the system trust store", BrokerTransport::tls, {} },
            { "WebSocket: test CA not in the system trust store", BrokerTransport::webSocketTls,
                {} },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            MqttClientLink link;
            link.setTrustStore(c.trustStore);
            const auto outcome = test::runTask(link.connect(broker.config(c.transport), u"id"_s));
            const auto refusal = refusalOf(outcome);
            ASSERT_TRUE(refusal) << test::errorText(outcome).toStdString();
            EXPECT_EQ(refusal->message(), u"Не удается подключиться к брокеру"_s);
            EXPECT_FALSE(link.isConnected());
        }
    }

    TEST(MqttClientLinkLossTest, BrokerGoneGivesOneLostUnlessDisconnectedFirst)
    {
        if (!test::MosquittoProcess::isInstalled())
            GTEST_SKIP() << "mosquitto is not installed";
        QTemporaryDir folder;
        test::MosquittoProcess mosquitto(folder.path());
        ASSERT_TRUE(mosquitto.start());

        Observed kept;
        Observed closed;
        for (Observed* observed : { &kept, &closed }) {
            ASSERT_EQ(test::errorText(test::runTask(observed->link.connect(
                          plainConfig(mosquitto.port()), MqttClientLink::clientId(std::nullopt)))),
                u"<no error>"_s);
        }
        closed.link.disconnect();
        mosquitto.stop();
        ASSERT_TRUE(test::waitUntil([&] { return kept.lost == 1; }));
        EXPECT_FALSE(kept.link.isConnected());
        EXPECT_EQ(test::errorText(test::runTask(kept.link.subscribe({ u"x/+"_s }))),
            u"MQTT: нет соединения с брокером"_s);
        // Publishing while not connected is silently skipped.
        kept.link.publish(u"x/y"_s, "z", false);
        QCoreApplication::processEvents();
        EXPECT_EQ(closed.lost, 0);
        EXPECT_EQ(kept.lost, 1);
    }

} // namespace
} // namespace korvane
