/*
 * Checks how MqttProxyConfig::from turns the radio's MQTT settings, the channel rows, the LoRa
 * settings and the public broker into a host, port, TLS choice, account and topic list. Radio and
 * mqttOf() build the module settings, channel(), undecodable() and lora() the other inputs, and
 * two tables run them through from(). The remaining tests cover when a proxy is wanted, what makes
 * two configurations equal, and how PublicBroker compares hosts. Nothing here opens a connection.
 */
#include "mqtt/mqtt_proxy_config.h"

#include "core/proto/message_codec.h"

#include "meshtastic/channel.pb.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // A made-up host, so the address cases do not depend on the broker that
    // PublicBroker::fromBuild() gives.
    const PublicBroker kBroker(u"broker.mesh.test"_s, u"brisk7fogs"_s);

    // A channel row as the channels table holds it.
    MeshChannel channel(
        qint64 index, const QString& name, qint64 role, bool downlink = true, bool settings = true)
    {
        MeshChannel::Fields fields;
        fields.index = index;
        fields.name = name;
        fields.role = role;
        // With `settings` false the row keeps its name and role but has no settings bytes, so
        // `downlink` has no effect. Otherwise the name is stored twice, in the row and in the
        // encoded message, and both agree.
        if (settings) {
            meshtastic::ChannelSettings message;
            message.set_name(name.toStdString());
            message.set_downlink_enabled(downlink);
            fields.settings = proto::toBuffer(message);
        }
        return MeshChannel(std::move(fields));
    }

    // The defaults describe a radio with an empty address and the root msh, so a case names just
    // the fields it is about.
    struct Radio {
        const char* address = "";
        bool tlsEnabled = false;
        const char* username = "";
        const char* password = "";
        const char* root = "msh";
        bool json = false;
    };

    // Both switches are on in each message built here; the effect of turning them off is left to
    // WantedNeedsModuleAndProxySwitch.
    meshtastic::ModuleConfig_MQTTConfig mqttOf(const Radio& radio)
    {
        meshtastic::ModuleConfig_MQTTConfig mqtt;
        mqtt.set_enabled(true);
        mqtt.set_proxy_to_client_enabled(true);
        mqtt.set_address(radio.address);
        mqtt.set_tls_enabled(radio.tlsEnabled);
        mqtt.set_username(radio.username);
        mqtt.set_password(radio.password);
        mqtt.set_root(radio.root);
        mqtt.set_json_enabled(radio.json);
        return mqtt;
    }

    struct AddressCase {
        const char* name;
        Radio radio;
        const char* host;
        int port;
        bool tls;
        bool webSocket;
        const char* username;
        const char* password;
    };

    const AddressCase kAddressCases[] = {
        { "empty address is the public broker with its account",
            { .username = "alice", .password = "secret" }, "broker.mesh.test", 8883, true, false,
            "meshdev", "brisk7fogs" },
        { "blank address counts as empty", { .address = "   " }, "broker.mesh.test", 8883, true,
            false, "meshdev", "brisk7fogs" },
        { "public broker named in other case keeps TLS over a tcp scheme",
            { .address = "tcp://Broker.Mesh.TEST", .username = "u", .password = "p" },
            "Broker.Mesh.TEST", 8883, true, false, "u", "p" },
        { "plain host without TLS", { .address = "mqtt.local" }, "mqtt.local", 1883, false, false,
            "", "" },
        { "plain host with the radio's TLS", { .address = "mqtt.local", .tlsEnabled = true },
            "mqtt.local", 8883, true, false, "", "" },
        { "explicit port kept with TLS", { .address = " mqtt.local:1884 ", .tlsEnabled = true },
            "mqtt.local", 1884, true, false, "", "" },
        { "tcp scheme turns TLS off", { .address = "tcp://mqtt.local", .tlsEnabled = true },
            "mqtt.local", 1883, false, false, "", "" },
        { "mqtt scheme turns TLS off", { .address = "MQTT://mqtt.local", .tlsEnabled = true },
            "mqtt.local", 1883, false, false, "", "" },
        { "mqtts scheme", { .address = "mqtts://mqtt.local" }, "mqtt.local", 8883, true, false, "",
            "" },
        { "ssl scheme with port", { .address = "ssl://mqtt.local:9999" }, "mqtt.local", 9999, true,
            false, "", "" },
        { "tls scheme", { .address = "tls://mqtt.local" }, "mqtt.local", 8883, true, false, "",
            "" },
        { "unknown scheme follows the radio's TLS",
            { .address = "http://mqtt.local", .tlsEnabled = true }, "mqtt.local", 8883, true, false,
            "", "" },
        { "path of a plain address is dropped", { .address = "mqtt.local/ignored/path" },
            "mqtt.local", 1883, false, false, "", "" },
        { "ws with path", { .address = "ws://mqtt.local/mqtt" }, "ws://mqtt.local/mqtt", 80, false,
            true, "", "" },
        { "ws turns the radio's TLS off",
            { .address = "ws://mqtt.local:9001/mqtt", .tlsEnabled = true }, "ws://mqtt.local/mqtt",
            9001, false, true, "", "" },
        { "wss with path", { .address = "wss://mqtt.local/mqtt" }, "wss://mqtt.local/mqtt", 443,
            true, true, "", "" },
        { "non-numeric port counts as none", { .address = "host:abc" }, "host", 1883, false, false,
            "", "" },
        { "port out of range counts as none", { .address = "host:99999" }, "host", 1883, false,
            false, "", "" },
        { "bracketed IPv6 with port", { .address = "[::1]:1884" }, "[::1]", 1884, false, false, "",
            "" },
        { "bracketed IPv6 without port", { .address = "[fe80::1]", .tlsEnabled = true },
            "[fe80::1]", 8883, true, false, "", "" },
        { "bare IPv6 gets brackets and no port", { .address = "2001:db8::5" }, "[2001:db8::5]",
            1883, false, false, "", "" },
        { "non-empty address takes the radio's credentials",
            { .address = "mqtt.local", .username = "alice", .password = "s3cret" }, "mqtt.local",
            1883, false, false, "alice", "s3cret" },
    };

    TEST(MqttProxyConfigTest, DerivesAddressSchemePortTlsAndCredentials)
    {
        // One unnamed primary channel is enough, since topics are not looked at in this test.
        const QList<MeshChannel> channels { channel(0, {}, 1) };
        for (const AddressCase& c : kAddressCases) {
            SCOPED_TRACE(c.name);
            const MqttProxyConfig config
                = MqttProxyConfig::from(mqttOf(c.radio), channels, std::nullopt, kBroker);
            // Expectations and not assertions, so one run shows each field that differs in each
            // failing row.
            EXPECT_EQ(config.host(), QString::fromUtf8(c.host));
            EXPECT_EQ(config.port(), c.port);
            EXPECT_EQ(config.tls(), c.tls);
            EXPECT_EQ(config.webSocket(), c.webSocket);
            EXPECT_EQ(config.username(), QString::fromUtf8(c.username));
            EXPECT_EQ(config.password(), QString::fromUtf8(c.password));
        }
    }

    // With neither a radio address nor a public host there is nothing to connect to, and the
    // result says so by an empty host. TLS is then off and the port is the plain default 1883, but
    // the account is still the built-in one.
    TEST(MqttProxyConfigTest, EmptyAddressWithoutAPublicBrokerHasNoHost)
    {
        const MqttProxyConfig config
            = MqttProxyConfig::from(mqttOf({}), {}, std::nullopt, PublicBroker({}, u"pw"_s));
        // Qt compares null and empty strings as equal, so this accepts either.
        EXPECT_EQ(config.host(), QString());
        EXPECT_FALSE(config.tls());
        EXPECT_EQ(config.port(), 1883);
        EXPECT_EQ(config.username(), u"meshdev"_s);
    }

    // `topics` is compared as a list, so a row fixes the order as well as the contents. An empty
    // `lora` stands for a radio whose LoRa settings are not known.
    struct TopicCase {
        const char* name;
        Radio radio;
        QList<MeshChannel> channels;
        std::optional<meshtastic::Config_LoRaConfig> lora;
        QStringList topics;
    };

    // The preset is stored even when `usePreset` is false, which lets a row check that from() then
    // ignores it.
    meshtastic::Config_LoRaConfig lora(
        bool usePreset, meshtastic::Config_LoRaConfig_ModemPreset preset)
    {
        meshtastic::Config_LoRaConfig config;
        config.set_use_preset(usePreset);
        config.set_modem_preset(preset);
        return config;
    }

    // Three bytes that each announce a further one, so the protobuf decoder runs out of input.
    // Name and role would otherwise do for a topic, which leaves the failed decoding as the one
    // reason to skip the row.
    MeshChannel undecodable(qint64 index)
    {
        return MeshChannel({ .index = index,
            .name = u"Broken"_s,
            .role = 2,
            .settings = QByteArray("\xff\xff\xff", 3) });
    }

    TEST(MqttProxyConfigTest, BuildsTopicsInChannelOrderWithPkiLast)
    {
        // Each row that adds nothing has a reason of its own: role 0, no settings, downlink off, a
        // secondary channel without a name, and settings that do not decode. The PKI topic does
        // not depend on the channels and comes last. A channel name with +, # or / is refused
        // because it would widen the subscription or shift its levels, and the channels after it
        // still count. A root may contain / but no wildcard; with one, even the PKI topic is left
        // out and the list is empty.
        const TopicCase cases[] = {
            { "unnamed primary takes the preset LongFast without LoRa", {}, { channel(0, {}, 1) },
                std::nullopt, { u"msh/2/e/LongFast/+"_s, u"msh/2/e/PKI/+"_s } },
            { "unnamed primary takes the configured preset", {}, { channel(0, {}, 1) },
                lora(true, meshtastic::Config_LoRaConfig_ModemPreset_MEDIUM_FAST),
                { u"msh/2/e/MediumFast/+"_s, u"msh/2/e/PKI/+"_s } },
            { "unnamed primary without a preset is Custom", {}, { channel(0, {}, 1) },
                lora(false, meshtastic::Config_LoRaConfig_ModemPreset_LONG_FAST),
                { u"msh/2/e/Custom/+"_s, u"msh/2/e/PKI/+"_s } },
            { "rows that add nothing", {},
                { channel(0, u"Off"_s, 0), channel(1, u"Bare"_s, 2, true, false),
                    channel(2, u"Muted"_s, 2, false), channel(3, {}, 2), undecodable(4) },
                std::nullopt, { u"msh/2/e/PKI/+"_s } },
            { "row order kept, JSON doubles channels but not PKI", { .json = true },
                { channel(0, u"Main"_s, 1), channel(1, u"Ops"_s, 2) }, std::nullopt,
                { u"msh/2/e/Main/+"_s, u"msh/2/json/Main/+"_s, u"msh/2/e/Ops/+"_s,
                    u"msh/2/json/Ops/+"_s, u"msh/2/e/PKI/+"_s } },
            { "empty root is msh", { .root = "" }, { channel(0, u"Main"_s, 1) }, std::nullopt,
                { u"msh/2/e/Main/+"_s, u"msh/2/e/PKI/+"_s } },
            { "regional root spans levels", { .root = "msh/EU_868" }, { channel(0, u"Main"_s, 1) },
                std::nullopt, { u"msh/EU_868/2/e/Main/+"_s, u"msh/EU_868/2/e/PKI/+"_s } },
            { "names with wildcards or separators are refused", {},
                { channel(0, u"a+b"_s, 1), channel(1, u"#"_s, 2), channel(2, u"x/y"_s, 2),
                    channel(3, u"Fine"_s, 2) },
                std::nullopt, { u"msh/2/e/Fine/+"_s, u"msh/2/e/PKI/+"_s } },
            { "root with a single-level wildcard gives no topic", { .root = "msh/+" },
                { channel(0, u"Main"_s, 1) }, std::nullopt, {} },
            { "root with a multi-level wildcard gives no topic", { .root = "#" },
                { channel(0, u"Main"_s, 1) }, std::nullopt, {} },
        };
        for (const TopicCase& c : cases) {
            SCOPED_TRACE(c.name);
            const MqttProxyConfig config
                = MqttProxyConfig::from(mqttOf(c.radio), c.channels, c.lora, kBroker);
            // For example, the root msh, the channel Main and JSON on give msh/2/e/Main/+ and
            // msh/2/json/Main/+, where the last level is left open for the gateway's id.
            EXPECT_EQ(config.topics(), c.topics);
        }
    }

    TEST(MqttProxyConfigTest, WantedNeedsModuleAndProxySwitch)
    {
        // The whole truth table: either switch alone is not enough.
        const struct {
            bool enabled;
            bool proxy;
            bool wanted;
        } cases[] = { { false, false, false }, { true, false, false }, { false, true, false },
            { true, true, true } };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.enabled << c.proxy);
            meshtastic::ModuleConfig_MQTTConfig mqtt;
            mqtt.set_enabled(c.enabled);
            mqtt.set_proxy_to_client_enabled(c.proxy);
            EXPECT_EQ(MqttProxyConfig::wanted(mqtt), c.wanted);
        }
    }

    TEST(MqttProxyConfigTest, EqualityHashAndDescription)
    {
        // The other configurations are copies of this one with a change each, so an inequality
        // below can be put down to that change.
        const MqttProxyConfig::Fields base { .host = u"mqtt.local"_s,
            .port = 8883,
            .tls = true,
            .username = u"u"_s,
            .password = u"p"_s,
            .topics = { u"a"_s, u"b"_s } };
        const MqttProxyConfig config(base);
        EXPECT_EQ(config, MqttProxyConfig(base));
        // Equal values must hash alike, or the QSet below would keep both copies.
        EXPECT_EQ(qHash(config), qHash(MqttProxyConfig(base)));
        EXPECT_EQ(config.description(), u"mqtt.local:8883 TLS"_s);

        MqttProxyConfig::Fields swapped = base;
        // The same topics in another order make a different configuration, so callers have to
        // build the list in a stable order.
        swapped.topics = { u"b"_s, u"a"_s };
        MqttProxyConfig::Fields otherPassword = base;
        // The password takes part in equality, so a new password counts as a new configuration,
        // but it must not show up in the description, which MqttProxy writes to its journal.
        otherPassword.password = u"s3cr3t-xyz"_s;
        MqttProxyConfig::Fields plain = base;
        plain.tls = false;
        // The description always gives the port and adds the word TLS only when it is on, so the
        // port alone is not relied on to tell the two apart.
        plain.port = 1883;
        EXPECT_NE(config, MqttProxyConfig(swapped));
        EXPECT_NE(config, MqttProxyConfig(otherPassword));
        EXPECT_EQ(MqttProxyConfig(plain).description(), u"mqtt.local:1883"_s);
        EXPECT_FALSE(MqttProxyConfig(otherPassword).description().contains(u"s3cr3t"_s));
        // Three entries go in and two stay: the copy of `base` merges with `config`, the one with
        // swapped topics does not.
        const QSet<MqttProxyConfig> set { config, MqttProxyConfig(base), MqttProxyConfig(swapped) };
        EXPECT_EQ(set.size(), 2);
    }

    // The constructor lowers the host's case and isHost() ignores the case of its argument. The
    // match is on the whole name, so a longer name that ends in the host is refused.
    TEST(PublicBrokerTest, ComparesHostWithoutCaseAndNeverWithoutOne)
    {
        EXPECT_TRUE(kBroker.isHost(u"BROKER.mesh.test"));
        EXPECT_FALSE(kBroker.isHost(u"mqtt.broker.mesh.test"));
        // An empty host matches nothing, not even an empty address; otherwise a build without a
        // public broker would take a blank address for one.
        EXPECT_FALSE(PublicBroker({}, {}).isHost(u""));
        EXPECT_EQ(PublicBroker(u"Upper.Case"_s, {}).host(), u"upper.case"_s);
        EXPECT_EQ(PublicBroker::user(), u"meshdev"_s);
        EXPECT_FALSE(PublicBroker::fromBuild().password().isEmpty());
    }

} // namespace
} // namespace korvane
