/*
 * Exercises the network settings between the protobuf message, the value map and the form.
 * Addresses are text in the map and packed 32-bit numbers in the message, with 0 and the empty
 * text both meaning that none is set. The address mode decides how much of this matters: in DHCP
 * mode address texts are neither checked nor written, while static mode requires valid ones at the
 * form check and again in apply. The fields offered depend on the radio's Ethernet and Wi-Fi
 * support, but read returns the same set of values whatever is offered.
 */
#include "data/settings/network_section.h"
#include "data/settings/section_value_error.h"
#include "data/settings/settings_form.h"
#include "data/settings/text_field_spec.h"

#include "section_test_helpers.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using Network = meshtastic::Config_NetworkConfig;
    using test::fieldOf;

    // The same sentence is expected in two places: as the form error for a refused static setup
    // and as the help under the DNS field.
    const QString staticError = u"Address, gateway and subnet are required and must be valid "
                                u"IPv4 addresses. DNS may be left blank."_s;

    // A radio on static addressing whose stored addresses are 192.168.1.20/24 via .1.
    Network storedNetwork()
    {
        Network network;
        network.set_wifi_enabled(true);
        network.set_wifi_ssid("home");
        network.set_wifi_psk("secret-psk");
        // The stored mode is DHCP, so a test that needs static rules has to set addressMode to 1
        // first.
        network.set_address_mode(meshtastic::Config_NetworkConfig_AddressMode_DHCP);
        auto* ip = network.mutable_ipv4_config();
        ip->set_ip(NetworkSection::ipv4ToInt(u"192.168.1.20"));
        ip->set_gateway(NetworkSection::ipv4ToInt(u"192.168.1.1"));
        ip->set_subnet(NetworkSection::ipv4ToInt(u"255.255.255.0"));
        // Bits 1 and 3 are on and bit 0 is off, so UDP broadcast reads as false while the other
        // two bits reveal a save that overwrites the whole mask.
        network.set_enabled_protocols(0b1010);
        return network;
    }

    TEST(NetworkSectionTest, AddressesPackWithTheFirstPartInTheLowestByte)
    {
        struct Case {
            const char16_t* text;
            quint32 packed;
            const char16_t* readBack;
        };
        const std::array cases {
            Case { u"1.2.3.4", 0x04030201u, u"1.2.3.4" },
            Case { u"10.0.0.1", 0x0100000Au, u"10.0.0.1" },
            Case { u"001.002.003.004", 0x04030201u, u"1.2.3.4" },
            Case { u"255.255.255.255", 0xFFFFFFFFu, u"255.255.255.255" },
            Case { u"0.0.0.0", 0, u"" },
            Case { u"", 0, u"" },
        };
        for (const Case& c : cases) {
            const QString text = QString::fromUtf16(c.text);
            SCOPED_TRACE(text.toStdString());
            EXPECT_TRUE(NetworkSection::isValidIpv4(text));
            EXPECT_EQ(NetworkSection::ipv4ToInt(text), c.packed);
            EXPECT_EQ(NetworkSection::ipv4ToString(c.packed), QString::fromUtf16(c.readBack));
        }
        // Through the message: the bytes on the wire (fixed32, little-endian) are 1, 2, 3, 4.
        Network network;
        // In the expected bytes, 0d is the protobuf tag: field number 1 shifted left by three,
        // plus wire type 5 for fixed32, gives 13. The four address parts follow in the order they
        // are written in the text.
        network.mutable_ipv4_config()->set_ip(NetworkSection::ipv4ToInt(u"1.2.3.4"));
        EXPECT_EQ(proto::toBuffer(network.ipv4_config()), QByteArray::fromHex("0d01020304"));
        EXPECT_EQ(NetworkSection::read(network).value(u"ip"_s), QVariant(u"1.2.3.4"_s));
    }

    // A part needs one to three ASCII digits with a value up to 255, and there must be exactly
    // four parts. Signs, spaces, hex prefixes and digits from other scripts are refused, although
    // a Unicode-aware digit test would accept the last of these.
    TEST(NetworkSectionTest, MalformedAddressesAreRefused)
    {
        for (const QString& text :
            { u"1.2.3"_s, u"1.2.3.4.5"_s, u"256.1.1.1"_s, u"01.2.3.4a"_s, u"1..2.3"_s,
                u" 1.2.3.4"_s, u"1.2.3.4 "_s, u"0x1.2.3.4"_s, u"-1.2.3.4"_s, u"+1.2.3.4"_s,
                u"1.2.3."_s, u"1.2.3.0004"_s, u"١.2.3.4"_s, u"１.2.3.4"_s, u"..."_s }) {
            SCOPED_TRACE(text.toStdString());
            EXPECT_FALSE(NetworkSection::isValidIpv4(text));
            // Malformed text converts to 0, the same result as an empty text. The number alone
            // cannot tell the two apart, so a caller has to ask isValidIpv4 first.
            EXPECT_EQ(NetworkSection::ipv4ToInt(text), 0u);
        }
    }

    // The rule spans several fields, so it is given to the form as a separate check function. In
    // static mode a blank or zero address, gateway or subnet is refused, while DNS may be blank
    // but not malformed.
    TEST(NetworkSectionTest, StaticModeNeedsAddressGatewayAndSubnet)
    {
        struct Case {
            const char* name;
            // 0 selects DHCP and 1 selects static addressing.
            qint64 mode;
            const char16_t* ip;
            const char16_t* gateway;
            const char16_t* subnet;
            const char16_t* dns;
            bool refused;
        };
        const std::array cases {
            Case { "complete", 1, u"192.168.1.20", u"192.168.1.1", u"255.255.255.0", u"", false },
            Case { "with a DNS", 1, u"192.168.1.20", u"192.168.1.1", u"255.255.255.0", u"1.1.1.1",
                false },
            Case { "gateway 0.0.0.0", 1, u"192.168.1.20", u"0.0.0.0", u"255.255.255.0", u"", true },
            Case { "no address", 1, u"", u"192.168.1.1", u"255.255.255.0", u"", true },
            Case { "no subnet", 1, u"192.168.1.20", u"192.168.1.1", u"", u"", true },
            Case {
                "malformed address", 1, u"192.168.1", u"192.168.1.1", u"255.255.255.0", u"", true },
            Case { "malformed DNS", 1, u"192.168.1.20", u"192.168.1.1", u"255.255.255.0",
                u"dns.example", true },
            Case { "DHCP checks nothing", 0, u"", u"junk", u"", u"junk", false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // A fresh form for each case keeps texts set by one case from leaking into the next.
            SettingsForm form(NetworkSection::fields(false, true),
                NetworkSection::read(storedNetwork()), {}, NetworkSection::check);
            ASSERT_TRUE(form.set(u"addressMode"_s, double(c.mode)));
            ASSERT_TRUE(form.set(u"ip"_s, QString::fromUtf16(c.ip)));
            ASSERT_TRUE(form.set(u"gateway"_s, QString::fromUtf16(c.gateway)));
            ASSERT_TRUE(form.set(u"subnet"_s, QString::fromUtf16(c.subnet)));
            ASSERT_TRUE(form.set(u"dns"_s, QString::fromUtf16(c.dns)));
            // Whatever the cause, a refusal gives the same message, so the case name in the trace
            // is what tells failures apart.
            EXPECT_EQ(form.formError(), c.refused ? std::optional(staticError) : std::nullopt);
            // The last case matters here: "junk" in the gateway and DNS fields must not block
            // saving in DHCP mode, where the user cannot see the fields to correct them.
            EXPECT_EQ(form.canSave(), !c.refused);
        }

        // A malformed address shows its own error under the field, and only while it is shown.
        SettingsForm form(NetworkSection::fields(true, false),
            NetworkSection::read(storedNetwork()), {}, NetworkSection::check);
        // The field's own error exists as soon as the text is bad, but isValid leaves it out while
        // the field is hidden. Switching to static mode reveals the same text and makes the form
        // invalid without another edit.
        ASSERT_TRUE(form.set(u"gateway"_s, u"1.2.3"_s));
        EXPECT_EQ(form.error(u"gateway"_s), u"Неверный адрес IPv4"_s);
        EXPECT_TRUE(form.isValid()) << "hidden in DHCP mode";
        ASSERT_TRUE(form.set(u"addressMode"_s, 1.0));
        EXPECT_FALSE(form.isValid());
    }

    TEST(NetworkSectionTest, DhcpKeepsTheStoredAddressesAndStaticWritesThem)
    {
        const Network stored = test::withNewerField(storedNetwork());
        QVariantMap values = NetworkSection::read(stored);
        // No DNS was stored, so its packed value is 0 and it reads as an empty text, while the
        // address reads back in dotted form.
        EXPECT_EQ(values.value(u"ip"_s), QVariant(u"192.168.1.20"_s));
        EXPECT_EQ(values.value(u"dns"_s), QVariant(QString()));
        values.insert(u"ip"_s, u"10.0.0.9"_s);

        // DHCP: the edited texts do not travel, the stored addresses stay.
        const Network dhcp = NetworkSection::apply(stored, values);
        EXPECT_EQ(proto::toBuffer(dhcp.ipv4_config()), proto::toBuffer(stored.ipv4_config()));
        EXPECT_TRUE(test::keepsNewerField(dhcp));

        values.insert(u"addressMode"_s, qint64(1));
        values.insert(u"dns"_s, u"9.9.9.9"_s);
        const Network fixed = NetworkSection::apply(stored, values);
        EXPECT_EQ(fixed.address_mode(), meshtastic::Config_NetworkConfig_AddressMode_STATIC);
        EXPECT_EQ(fixed.ipv4_config().ip(), 0x0900000Au);
        // The gateway was not edited, yet it passes through text and back on a static save, so it
        // has to come out as the number it started as.
        EXPECT_EQ(fixed.ipv4_config().gateway(), stored.ipv4_config().gateway());
        EXPECT_EQ(fixed.ipv4_config().dns(), 0x09090909u);
        EXPECT_EQ(NetworkSection::read(fixed).value(u"ip"_s), QVariant(u"10.0.0.9"_s));

        // What the check refuses never travels as "no address".
        values.insert(u"gateway"_s, u"192.168.1"_s);
        // The three-part gateway would convert to 0 and silently clear the stored one. Apply
        // throws instead, which also covers callers that skip the form and its check.
        EXPECT_THROW(NetworkSection::apply(stored, values), SectionValueError);
        // An absent configuration reads as four empty texts.
        const QVariantMap empty = NetworkSection::read(Network {});
        for (const QString& key : { u"ip"_s, u"gateway"_s, u"subnet"_s, u"dns"_s })
            EXPECT_EQ(empty.value(key), QVariant(QString())) << key.toStdString();
    }

    // Turning the switch on gives 0b1010 | 1 = 0b1011, and turning it off clears just that bit
    // again. The case with all 32 bits set shows that protocol bits without a switch pass through
    // a save.
    TEST(NetworkSectionTest, UdpBroadcastIsBitZeroAlone)
    {
        struct Case {
            quint32 stored;
            bool read;
            bool set;
            quint32 written;
        };
        const std::array cases {
            Case { 0b1010, false, true, 0b1011 },
            Case { 0b1011, true, false, 0b1010 },
            Case { 0xFFFFFFFF, true, true, 0xFFFFFFFF },
            Case { 0, false, false, 0 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.stored);
            Network stored = storedNetwork();
            stored.set_enabled_protocols(c.stored);
            QVariantMap values = NetworkSection::read(stored);
            EXPECT_EQ(values.value(u"udpBroadcast"_s), QVariant(c.read));
            values.insert(u"udpBroadcast"_s, c.set);
            EXPECT_EQ(NetworkSection::apply(stored, values).enabled_protocols(), c.written);
        }
    }

    // Wi-Fi fields come first, then the Ethernet switch, then the common ones. The common fields
    // need at least one of the two interfaces, so a radio with neither gets an empty list.
    TEST(NetworkSectionTest, FieldsFollowWhatTheRadioHas)
    {
        const QStringList common { u"ntpServer"_s, u"rsyslogServer"_s, u"addressMode"_s, u"ip"_s,
            u"gateway"_s, u"subnet"_s, u"dns"_s, u"udpBroadcast"_s };
        const QStringList wifi { u"wifiEnabled"_s, u"wifiSsid"_s, u"wifiPsk"_s };
        struct Case {
            bool ethernet;
            bool wifi;
            QStringList keys;
        };
        const std::array cases {
            Case { false, false, {} },
            Case { false, true, wifi + common },
            Case { true, false, QStringList { u"ethEnabled"_s } + common },
            Case { true, true, wifi + QStringList { u"ethEnabled"_s } + common },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.ethernet) + std::to_string(c.wifi));
            EXPECT_EQ(test::keysOf(NetworkSection::fields(c.ethernet, c.wifi)), c.keys);
        }

        // Without either, the values still travel back unchanged.
        const Network stored = test::withNewerField(storedNetwork());
        const QVariantMap values = NetworkSection::read(stored);
        // Three Wi-Fi values, one for Ethernet and eight common ones make twelve. Read does not
        // depend on the interface flags, so a save has every value even when no field is shown.
        EXPECT_EQ(values.size(), 12);
        const Network written = NetworkSection::apply(stored, values);
        EXPECT_EQ(NetworkSection::read(written), values);
        EXPECT_EQ(written.wifi_psk(), "secret-psk");
        EXPECT_TRUE(test::keepsNewerField(written));

        const FieldList fields = NetworkSection::fields(true, true);
        const auto psk
            = std::dynamic_pointer_cast<const TextFieldSpec>(fieldOf(fields, u"wifiPsk"_s));
        // The cast gives null when the field is not a text field, so this must hold before obscure
        // and maxBytes are used.
        ASSERT_TRUE(psk);
        EXPECT_TRUE(psk->obscure());
        EXPECT_EQ(psk->maxBytes(), 63);
        EXPECT_EQ(fieldOf(fields, u"ntpServer"_s)->help(),
            u"NTP server address. Defaults to meshtastic.pool.ntp.org"_s);
        EXPECT_EQ(fieldOf(fields, u"dns"_s)->help(), staticError);
        EXPECT_EQ(fieldOf(fields, u"ip"_s)->help(), std::nullopt);
    }

} // namespace
} // namespace korvane
