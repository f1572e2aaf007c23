/*
 * Exercises by-name access to protobuf messages, where a QString field name is resolved through
 * the message descriptor and values travel as QVariant. Table rows are turned into messages by
 * type name, written, read back and compared with exact wire bytes, so a wrong name, tag or
 * encoding shows up in the same check. Refused operations must throw FieldAccessError, and for
 * writes the encoded bytes before and after must match. Later tests cover sections inside a oneof,
 * where selecting one member drops the previous one, and copying single fields between messages.
 */
#include "core/proto/config_payload_variant.h"
#include "core/proto/field_access_error.h"
#include "core/proto/message_codec.h"
#include "core/proto/message_fields.h"
#include "proto_test_util.h"

#include "meshtastic/channel.pb.h"
#include "meshtastic/config.pb.h"
#include "meshtastic/telemetry.pb.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using google::protobuf::FieldDescriptor;
    using test::hexText;

    // Field names whose camel form is easy to get wrong, written and read back by name.
    struct NamedFieldCase {
        const char* type;
        const char* name;
        int tag;
        // Both the value written and the value expected back, so an enum row such as femLnaMode
        // reads back as the number 2 and not as a name.
        QVariant value;
        const char* hex;
    };

    // Each hex string is the key, tag << 3 | wire type, followed by the payload. femLnaMode has
    // tag 106, so 106 << 3 = 848, which as a varint is d0 06. A negative int32 is sign-extended to
    // 64 bits, so txPower -1 takes ten payload bytes. Fixed-width values are little-endian: 1.5f
    // is 0x3fc00000 and appears as 00 00 c0 3f. Rows with false or 0 still expect bytes, because
    // these fields track presence and not just a non-default value.
    const NamedFieldCase kNamedFieldCases[] = {
        { "meshtastic.Config.LoRaConfig", "sx126xRxBoostedGain", 13, true, "68 01" },
        { "meshtastic.Config.LoRaConfig", "txPower", 10, -1, "50 ff ff ff ff ff ff ff ff ff 01" },
        { "meshtastic.Config.LoRaConfig", "femLnaMode", 106, 2, "d0 06 02" },
        { "meshtastic.Config.LoRaConfig", "configOkToMqtt", 105, false, "c8 06 00" },
        { "meshtastic.Config.DisplayConfig", "use12hClock", 12, true, "60 01" },
        { "meshtastic.Config.DisplayConfig", "displaymode", 8, 2, "40 02" },
        { "meshtastic.Config.NetworkConfig", "ipv6Enabled", 11, true, "58 01" },
        { "meshtastic.Config.NetworkConfig", "wifiPsk", 4, u"пароль"_s,
            "22 0c d0 bf d0 b0 d1 80 d0 be d0 bb d1 8c" },
        { "meshtastic.Config.NetworkConfig.IpV4Config", "ip", 1, 0x0302010Au, "0d 0a 01 02 03" },
        { "meshtastic.Config.PowerConfig", "powermonEnables", 32, 4294967296ULL,
            "80 02 80 80 80 80 10" },
        { "meshtastic.Config.PowerConfig", "deviceBatteryInaAddress", 9, 64u, "48 40" },
        { "meshtastic.Config.SecurityConfig", "publicKey", 1, QByteArray("\x01\x02", 2),
            "0a 02 01 02" },
        { "meshtastic.EnvironmentMetrics", "rainfall1h", 19, 1.5f, "9d 01 00 00 c0 3f" },
        { "meshtastic.EnvironmentMetrics", "rainfall24h", 20, 1.5f, "a5 01 00 00 c0 3f" },
        { "meshtastic.EnvironmentMetrics", "lightningStrikeCount1h", 40, 7u, "c0 02 07" },
        { "meshtastic.EnvironmentMetrics", "adcVoltageCh0", 24, 1.5f, "c5 01 00 00 c0 3f" },
        { "meshtastic.EnvironmentMetrics", "oneWireTemperatureCh7", 39, 1.5f, "bd 02 00 00 c0 3f" },
        { "meshtastic.AirQualityMetrics", "particles03um", 7, 9u, "38 09" },
        { "meshtastic.AirQualityMetrics", "pm10Standard", 1, 9u, "08 09" },
        { "meshtastic.AirQualityMetrics", "co2Temperature", 14, 1.5f, "75 00 00 c0 3f" },
        { "meshtastic.HealthMetrics", "spO2", 2, 98u, "10 62" },
        { "meshtastic.HostMetrics", "diskfree1Bytes", 3, 4294967296ULL, "18 80 80 80 80 10" },
        { "meshtastic.HostMetrics", "load15", 8, 3u, "40 03" },
        { "meshtastic.LocalStats", "noiseFloor", 15, -90, "78 a6 ff ff ff ff ff ff ff ff 01" },
        { "meshtastic.PowerMetrics", "ch8Current", 16, 1.5f, "85 01 00 00 c0 3f" },
        { "meshtastic.DeviceUIConfig", "isClockfaceAnalog", 18, true, "90 01 01" },
        { "meshtastic.DeviceUIConfig", "gpsFormat", 19, 4, "98 01 04" },
        { "meshtastic.XModem", "crc16", 3, 0u, "18 00" },
        { "meshtastic.ChannelSettings", "useAead", 8, true, "40 01" },
        { "meshtastic.ChannelSettings", "id", 4, 1u, "25 01 00 00 00" },
    };

    TEST(MessageFieldsTest, TrickyNamesReadAndWriteByName)
    {
        // An ASSERT that fails returns from the whole test, so later rows do not run; an EXPECT
        // failure lets the loop go on.
        for (const auto& c : kNamedFieldCases) {
            SCOPED_TRACE(std::string(c.type) + "." + c.name);
            const QString name = QString::fromLatin1(c.name);
            auto message = test::newMessage(QString::fromLatin1(c.type));
            ASSERT_NE(message, nullptr);
            const auto* field = proto::findField(message->GetDescriptor(), name);
            ASSERT_NE(field, nullptr);
            // Checking the tag separately tells a name that resolved to the wrong field from a
            // value that was encoded wrongly.
            EXPECT_EQ(field->number(), c.tag);

            // The field must start absent, or the check after the write would prove nothing.
            EXPECT_FALSE(proto::hasField(*message, name));
            proto::writeField(*message, name, c.value);
            EXPECT_TRUE(proto::hasField(*message, name));
            EXPECT_EQ(proto::readField(*message, name), c.value);
            // The whole buffer is compared, so a write that also touched another field would fail
            // here. For crc16 = 0 the expected 18 00 shows that a zero written on purpose is still
            // sent.
            EXPECT_EQ(hexText(proto::toBuffer(*message)), QString::fromLatin1(c.hex));

            // Clearing must remove presence and not just reset the value: a field left present
            // with 0 would still encode to bytes.
            proto::clearField(*message, name);
            EXPECT_FALSE(proto::hasField(*message, name));
            EXPECT_EQ(proto::toBuffer(*message), QByteArray());
        }
    }

    TEST(MessageFieldsTest, FieldListGivesNameTagAndType)
    {
        const auto fields = proto::fieldsOf<meshtastic::Config::LoRaConfig>();
        // The size is asserted first because at(15) and at(18) below need those indexes to exist.
        ASSERT_EQ(fields.size(), 20);
        EXPECT_EQ(fields.first().name, u"usePreset"_s);
        // The index is a place in the list and not the tag: entry 15 carries tag 103.
        const auto& ignore = fields.at(15);
        EXPECT_EQ(ignore.name, u"ignoreIncoming"_s);
        EXPECT_EQ(ignore.tag, 103);
        EXPECT_EQ(ignore.type, FieldDescriptor::TYPE_UINT32);
        EXPECT_EQ(ignore.typeName, u"uint32"_s);
        EXPECT_TRUE(ignore.repeated);
        EXPECT_TRUE(ignore.packed);
        const auto& fem = fields.at(18);
        EXPECT_EQ(fem.name, u"femLnaMode"_s);
        EXPECT_EQ(fem.type, FieldDescriptor::TYPE_ENUM);
        // Enum and message fields report the full type name, while scalar fields report the
        // protobuf keyword, such as uint32 above.
        EXPECT_EQ(fem.typeName, u"meshtastic.Config.LoRaConfig.FEM_LNA_Mode"_s);
        EXPECT_FALSE(fem.repeated);

        // Same listing, but from a descriptor looked up by name at run time instead of a
        // compile-time message type.
        const auto config = proto::fieldsOf(proto::messageType(u"meshtastic.Config"));
        ASSERT_EQ(config.size(), 10);
        EXPECT_EQ(config.last().name, u"deviceUi"_s);
        EXPECT_EQ(config.last().typeName, u"meshtastic.DeviceUIConfig"_s);
        // The oneof is reported in camel form too. A field outside a oneof gives an empty string,
        // as time does below.
        EXPECT_EQ(config.last().oneof, u"payloadVariant"_s);

        const auto telemetry = proto::fieldsOf<meshtastic::Telemetry>();
        ASSERT_EQ(telemetry.size(), 10);
        EXPECT_EQ(telemetry.first().name, u"time"_s);
        EXPECT_EQ(telemetry.first().typeName, u"fixed32"_s);
        EXPECT_EQ(telemetry.first().oneof, QString());
        // Ten fields but a last tag of 11: tags may have gaps, so a tag cannot be worked out from
        // the list size.
        EXPECT_EQ(telemetry.last().tag, 11);

        // Lookups report a miss with nullptr, whereas reading or writing an unknown field throws.
        EXPECT_EQ(proto::messageType(u"meshtastic.NoSuchMessage"), nullptr);
        // Only the camel form counts as a field name, so the schema spelling device_ui is not
        // found although deviceUi exists.
        EXPECT_EQ(proto::findField(meshtastic::Config::descriptor(), u"device_ui"), nullptr);
    }

    // Values the field cannot hold exactly are refused and leave the message as it was.
    struct RefusedCase {
        const char* type;
        const char* name;
        QVariant value;
    };

    // The limits sit one step outside the range: uint32 ends at 4294967295, so 4294967296 is
    // refused, and int32 refuses both 2147483648 and -2147483649. There is no conversion between
    // kinds: the text "3" is not a number, true is not 1, 1 is not a bool, and QString and
    // QByteArray do not stand in for each other. A repeated field needs a list, and one bad
    // element refuses the whole list. Message fields cannot be set through writeField, not even
    // with a null value to clear them.
    const RefusedCase kRefusedCases[] = {
        { "meshtastic.Config.LoRaConfig", "hopLimit", 4294967296LL },
        { "meshtastic.Config.LoRaConfig", "hopLimit", -1 },
        { "meshtastic.Config.LoRaConfig", "hopLimit", 2.5 },
        { "meshtastic.Config.LoRaConfig", "hopLimit", u"3"_s },
        { "meshtastic.Config.LoRaConfig", "hopLimit", true },
        { "meshtastic.Config.LoRaConfig", "hopLimit", QVariant() },
        { "meshtastic.Config.LoRaConfig", "txPower", 2147483648LL },
        { "meshtastic.Config.LoRaConfig", "txPower", -2147483649LL },
        { "meshtastic.Config.LoRaConfig", "txPower", std::numeric_limits<double>::infinity() },
        { "meshtastic.Config.LoRaConfig", "usePreset", 1 },
        { "meshtastic.Config.LoRaConfig", "region", 38 },
        { "meshtastic.Config.LoRaConfig", "region", -1 },
        { "meshtastic.Config.LoRaConfig", "region", u"MARS"_s },
        { "meshtastic.Config.LoRaConfig", "frequencyOffset", 1e300 },
        { "meshtastic.Config.LoRaConfig", "frequencyOffset", u"1.5"_s },
        { "meshtastic.Config.LoRaConfig", "ignoreIncoming", 5 },
        { "meshtastic.Config.LoRaConfig", "ignoreIncoming", QVariantList({ 1, 4294967296LL }) },
        { "meshtastic.Config.LoRaConfig", "ignoreIncoming", QVariantList({ 1, -1 }) },
        { "meshtastic.Config.LoRaConfig", "noSuchField", 1 },
        { "meshtastic.Config.LoRaConfig", "hop_limit", 1 },
        { "meshtastic.Config.PowerConfig", "powermonEnables", -1 },
        { "meshtastic.Config.PowerConfig", "powermonEnables", 18446744073709551616.0 },
        { "meshtastic.Config.NetworkConfig", "wifiSsid", QByteArray("net") },
        { "meshtastic.Config.NetworkConfig", "ipv4Config", QByteArray() },
        { "meshtastic.Config.SecurityConfig", "publicKey", u"key"_s },
        { "meshtastic.Config.SecurityConfig", "adminKey", QVariantList({ u"k"_s }) },
        { "meshtastic.Config", "lora", QVariant() },
    };

    TEST(MessageFieldsTest, OutOfRangeAndWrongValuesAreRefused)
    {
        for (const auto& c : kRefusedCases) {
            SCOPED_TRACE(
                std::string(c.type) + "." + c.name + " <- " + c.value.toString().toStdString());
            auto message = test::newMessage(QString::fromLatin1(c.type));
            ASSERT_NE(message, nullptr);
            // Something set beforehand, so "unchanged" is more than "still empty".
            const auto* first = message->GetDescriptor()->field(0);
            // Reflection setters are specific to the C++ type, so the first field's type picks the
            // call. Bytes fields also report CPPTYPE_STRING. For a message field, MutableMessage
            // alone is enough, since a present but empty section already encodes as its key and
            // length 0.
            if (first->cpp_type() == FieldDescriptor::CPPTYPE_BOOL)
                message->GetReflection()->SetBool(message.get(), first, true);
            else if (first->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE)
                message->GetReflection()->MutableMessage(message.get(), first);
            else if (first->cpp_type() == FieldDescriptor::CPPTYPE_STRING)
                message->GetReflection()->SetString(message.get(), first, "x");
            // Seeds the very fields that many rows aim at. With ignoreIncoming already [9], a
            // writer that cleared the list or appended 1 before reaching the bad 4294967296 would
            // be caught.
            if (auto* lora = dynamic_cast<meshtastic::Config::LoRaConfig*>(message.get())) {
                lora->set_hop_limit(3);
                lora->add_ignore_incoming(9);
            }
            // Taken after seeding and before the write, so it holds the state that the refusal
            // must preserve.
            const QByteArray before = proto::toBuffer(*message);

            EXPECT_THROW(proto::writeField(*message, QString::fromLatin1(c.name), c.value),
                FieldAccessError);
            // Compared as hex text so that a failure prints readable bytes.
            EXPECT_EQ(hexText(proto::toBuffer(*message)), hexText(before));
        }
    }

    TEST(MessageFieldsTest, RefusalCarriesARussianMessage)
    {
        meshtastic::Config::LoRaConfig lora;
        try {
            // 4294967296 is one above the uint32 maximum. The expected text must name the value,
            // the field and the protobuf type, so a change to the wording has to be made here as
            // well.
            proto::writeField(lora, u"hopLimit", 4294967296LL);
            // FAIL returns from the test and does not throw, so the catch below cannot swallow it.
            FAIL() << "not refused";
        } catch (const FieldAccessError& error) {
            EXPECT_EQ(error.message(),
                u"значение 4294967296 не подходит для поля hopLimit типа uint32"_s);
        }
        try {
            // Reading an unknown name throws as well, and the text gives the full message type so
            // the wrong section can be spotted.
            proto::readField(lora, u"bogus");
            FAIL() << "not refused";
        } catch (const FieldAccessError& error) {
            EXPECT_EQ(
                error.message(), u"в сообщении meshtastic.Config.LoRaConfig нет поля bogus"_s);
        }
    }

    TEST(MessageFieldsTest, AcceptsExactValuesFromEveryNumberType)
    {
        meshtastic::Config::LoRaConfig lora;
        // A double is accepted when it is whole and in range; 4294967295 is well below 2^53, so
        // the double holds it exactly.
        proto::writeField(lora, u"hopLimit", 4294967295.0); // numbers from QML are doubles
        EXPECT_EQ(lora.hop_limit(), 4294967295u);
        proto::writeField(lora, u"txPower", -2147483648LL);
        EXPECT_EQ(lora.tx_power(), std::numeric_limits<int32_t>::min());
        // Enum fields take a value name or a number, but reading gives the number, as the 37 below
        // shows. 38 is in the refused table, so 37 and 38 mark the two sides of the limit.
        proto::writeField(lora, u"region", u"EU_868"_s);
        EXPECT_EQ(lora.region(), meshtastic::Config::LoRaConfig::EU_868);
        proto::writeField(lora, u"region", 37u);
        EXPECT_EQ(proto::readField(lora, u"region"), QVariant(37));
        proto::writeField(lora, u"frequencyOffset", 4.2);
        // Float fields are looser than integer ones: 4.2 has no exact float, so it is rounded to
        // the nearest one, which reads back as 4.199999809265137. Only overflow such as 1e300 is
        // refused.
        EXPECT_EQ(proto::readField(lora, u"frequencyOffset").toDouble(), 4.199999809265137);
        proto::writeField(lora, u"frequencyOffset", std::numeric_limits<double>::quiet_NaN());
        // NaN never equals itself, so the check needs isnan and not a comparison.
        EXPECT_TRUE(std::isnan(lora.frequency_offset()));

        meshtastic::Config::PowerConfig power;
        // The uint64 maximum has to travel as an integer: a double would round it up to 2^64,
        // which the refused table rejects.
        proto::writeField(power, u"powermonEnables", 18446744073709551615ULL);
        EXPECT_EQ(power.powermon_enables(), 18446744073709551615ULL);
    }

    TEST(MessageFieldsTest, ReadingAnUnsetFieldGivesItsDefaultWithoutSettingIt)
    {
        meshtastic::Config::LoRaConfig lora;
        EXPECT_EQ(proto::readField(lora, u"hopLimit"), QVariant(0u));
        EXPECT_EQ(proto::readField(lora, u"usePreset"), QVariant(false));
        EXPECT_EQ(proto::readField(lora, u"modemPreset"), QVariant(0));
        // An unset repeated field reads as an empty list and not as a null QVariant, so callers
        // can iterate without a special case.
        EXPECT_EQ(proto::readField(lora, u"ignoreIncoming"), QVariant(QVariantList()));
        // Checked after the reads above: a getter that created the field would make it present and
        // add bytes to the buffer.
        EXPECT_FALSE(proto::hasField(lora, u"hopLimit"));
        EXPECT_EQ(proto::toBuffer(lora), QByteArray());

        meshtastic::ChannelSettings settings;
        // Text and bytes fields keep separate default types, QString and QByteArray, even when
        // empty.
        EXPECT_EQ(proto::readField(settings, u"name"), QVariant(QString()));
        EXPECT_EQ(proto::readField(settings, u"psk"), QVariant(QByteArray()));
    }

    TEST(MessageFieldsTest, RepeatedFieldsTakeAndGiveLists)
    {
        meshtastic::Config::LoRaConfig lora;
        // Elements may mix signed and unsigned numbers; each is converted to the field's own type,
        // and reading gives unsigned values.
        proto::writeField(lora, u"ignoreIncoming", QVariantList({ 1, 2u }));
        // Packed encoding uses one key for the whole list: 103 << 3 | 2 = 826, as a varint ba 06,
        // then length 02 and the elements 01 02.
        EXPECT_EQ(hexText(proto::toBuffer(lora)), u"ba 06 02 01 02");
        EXPECT_EQ(proto::readField(lora, u"ignoreIncoming"), QVariant(QVariantList({ 1u, 2u })));
        EXPECT_TRUE(proto::hasField(lora, u"ignoreIncoming"));
        // A repeated field has no presence of its own, so writing an empty list is the same as
        // clearing it.
        proto::writeField(lora, u"ignoreIncoming", QVariantList());
        EXPECT_FALSE(proto::hasField(lora, u"ignoreIncoming"));

        meshtastic::Config::SecurityConfig security;
        // A QByteArrayList is accepted as well as a QVariantList. Bytes elements cannot be packed,
        // so each gets its own key 1a, and empty ones must survive as 1a 00 or the list would
        // shrink from three to one.
        proto::writeField(
            security, u"adminKey", QVariant::fromValue(QByteArrayList({ "k", "", "" })));
        EXPECT_EQ(hexText(proto::toBuffer(security)), u"1a 01 6b 1a 00 1a 00");
    }

    TEST(MessageFieldsTest, MessageFieldsByName)
    {
        meshtastic::Config config;
        config.mutable_device()->set_role(meshtastic::Config::DeviceConfig::TRACKER);

        // Reading an absent member yields an empty section and leaves the set member alone.
        const auto& lora = proto::messageField(config, u"lora");
        EXPECT_EQ(lora.ByteSizeLong(), 0u);
        EXPECT_EQ(proto::whichPayloadVariant(config), proto::Config_PayloadVariant::device);
        // The two access paths do not overlap: readField refuses a message field, and messageField
        // refuses a scalar or enum one.
        EXPECT_THROW(proto::readField(config, u"lora"), FieldAccessError);
        EXPECT_THROW(proto::messageField(config.device(), u"role"), FieldAccessError);

        meshtastic::Config::LoRaConfig section;
        section.set_hop_limit(5);
        proto::setMessageField(config, u"lora", section);
        // 32 is lora's key (6 << 3 | 2), 02 the length, and 40 05 is hopLimit = 5. No device bytes
        // remain, because setting lora replaced it in the oneof.
        EXPECT_EQ(hexText(proto::toBuffer(config)), u"32 02 40 05");
        // The section's type must match the field's. The refusal must come before device is
        // selected, or lora would already be lost.
        EXPECT_THROW(proto::setMessageField(config, u"device", section), FieldAccessError);
        EXPECT_EQ(hexText(proto::toBuffer(config)), u"32 02 40 05");

        // Asking for the mutable section is what selects network and drops lora, before anything
        // is written into it.
        auto& network = proto::mutableMessageField(config, u"network");
        proto::writeField(network, u"wifiSsid", u"mesh"_s);
        EXPECT_EQ(proto::whichPayloadVariant(config), proto::Config_PayloadVariant::network);
        EXPECT_EQ(hexText(proto::toBuffer(config)), u"22 06 1a 04 6d 65 73 68");
    }

    TEST(MessageFieldsTest, CopyFieldCopiesOrClears)
    {
        meshtastic::Config from;
        from.mutable_lora()->set_hop_limit(4);
        meshtastic::Config to;
        to.mutable_device()->set_role(meshtastic::Config::DeviceConfig::ROUTER);

        proto::copyField(from, to, u"device"); // not set in `from`: clears it in `to`
        EXPECT_EQ(proto::whichPayloadVariant(to), proto::Config_PayloadVariant::notSet);
        // Selects an empty device again, so the next copy has another member to preserve.
        to.mutable_device();
        proto::copyField(from, to, u"position"); // another member: `to` keeps device
        EXPECT_EQ(proto::whichPayloadVariant(to), proto::Config_PayloadVariant::device);
        proto::copyField(from, to, u"lora");
        EXPECT_EQ(hexText(proto::toBuffer(to)), u"32 02 40 04");

        meshtastic::Config::LoRaConfig a;
        a.add_ignore_incoming(7);
        a.set_region(meshtastic::Config::LoRaConfig::RU);
        meshtastic::Config::LoRaConfig b;
        b.add_ignore_incoming(1);
        b.add_ignore_incoming(2);
        // A list is replaced and not merged: b's [1, 2] becomes [7]. The bytes below come in tag
        // order, region (7) before ignoreIncoming (103), whatever the order of the copies.
        proto::copyField(a, b, u"ignoreIncoming");
        proto::copyField(a, b, u"region");
        EXPECT_EQ(hexText(proto::toBuffer(b)), u"38 09 ba 06 01 07");

        // Copying a message's field onto itself leaves it as it was, lists included.
        for (const auto name : { u"ignoreIncoming", u"region", u"hopLimit" }) {
            SCOPED_TRACE(QString::fromUtf16(name).toStdString());
            // A copy that cleared the target first would empty its own source here. hopLimit is
            // unset in b, which covers the clearing path too.
            proto::copyField(b, b, name);
            EXPECT_EQ(hexText(proto::toBuffer(b)), u"38 09 ba 06 01 07");
        }

        // The messages have different types, and Config has no region field to receive the value.
        EXPECT_THROW(proto::copyField(a, to, u"region"), FieldAccessError);
    }

} // namespace
} // namespace korvane
