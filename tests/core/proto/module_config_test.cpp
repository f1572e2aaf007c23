/*
 * Decodes ModuleConfig messages from hex, checks which oneof member is selected and encodes them
 * again to fixed expected bytes. The central rule is that nothing received is dropped just because
 * the schema does not list it: unknown tags and unlisted enum numbers must survive decoding,
 * copying and editing. The remaining tests cover member replacement, enum lookup by number and
 * name, and the encoding of negative thresholds.
 */
#include "core/proto/enum_values.h"
#include "core/proto/message_codec.h"
#include "core/proto/module_config_payload_variant.h"

#include "meshtastic/module_config.pb.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using proto::fromBuffer;
    using proto::ModuleConfig_PayloadVariant;
    using proto::toBuffer;
    using test::fromHex;
    using test::hexText;

    struct DecodeCase {
        const char* name;
        const char* input;
        ModuleConfig_PayloadVariant variant;
        // May differ from the input, since unknown fields are written after the known ones of the
        // same message.
        const char* output;
    };

    // With two members on the wire the last one wins, so mqtt (key 0a) is gone once audio (42) is
    // read. In the traffic management row 08 07 is unknown and 48 03 is known, so they swap places
    // on output. Key 92 01 is tag 18 (18 << 3 | 2 = 146): it selects no member, yet its bytes are
    // kept.
    const DecodeCase kDecodeCases[] = {
        { "no member", "", ModuleConfig_PayloadVariant::notSet, "" },
        { "empty mqtt section", "0a 00", ModuleConfig_PayloadVariant::mqtt, "0a 00" },
        { "mqtt then audio keeps audio", "0a 02 08 01 42 02 08 01",
            ModuleConfig_PayloadVariant::audio, "42 02 08 01" },
        { "serial with an unlisted mode", "12 04 08 01 38 0b", ModuleConfig_PayloadVariant::serial,
            "12 04 08 01 38 0b" },
        { "traffic management with an unknown tag 1", "7a 04 08 07 48 03",
            ModuleConfig_PayloadVariant::trafficManagement, "7a 04 48 03 08 07" },
        { "beacon target with unknown tag 3", "8a 01 06 6a 04 18 09 20 02",
            ModuleConfig_PayloadVariant::meshBeacon, "8a 01 06 6a 04 20 02 18 09" },
        { "status text", "72 04 0a 02 4f 4b", ModuleConfig_PayloadVariant::statusmessage,
            "72 04 0a 02 4f 4b" },
        { "unknown member tag 18", "92 01 00", ModuleConfig_PayloadVariant::notSet, "92 01 00" },
    };

    TEST(ModuleConfigTest, DecodesAndReencodesToGoldenBytes)
    {
        for (const auto& c : kDecodeCases) {
            SCOPED_TRACE(c.name);
            const auto config = fromBuffer<meshtastic::ModuleConfig>(fromHex(c.input));
            EXPECT_EQ(proto::whichPayloadVariant(config), c.variant);
            EXPECT_EQ(hexText(toBuffer(config)), QString::fromLatin1(c.output));
        }
    }

    TEST(ModuleConfigTest, WritingAMemberReplacesTheOther)
    {
        meshtastic::ModuleConfig config;
        config.mutable_mqtt()->set_enabled(true);
        // Touching serial without setting a field is enough to select it, which yields key 12 and
        // length 0.
        config.mutable_serial();
        EXPECT_EQ(proto::whichPayloadVariant(config), ModuleConfig_PayloadVariant::serial);
        EXPECT_FALSE(config.has_mqtt());
        EXPECT_EQ(hexText(toBuffer(config)), u"12 00");
    }

    TEST(ModuleConfigTest, CopyAndEditKeepUnknownTags)
    {
        const auto received
            = fromBuffer<meshtastic::ModuleConfig::TrafficManagementConfig>(fromHex("08 07 48 03"));
        // The copy must carry the unknown 08 07 along, and the edit must change only the copy: 48
        // 03 becomes 48 0a there while the received message stays the same.
        meshtastic::ModuleConfig::TrafficManagementConfig edited(received);
        edited.set_rate_limit_max_packets(10);
        EXPECT_EQ(hexText(toBuffer(edited)), u"48 0a 08 07");
        EXPECT_EQ(hexText(toBuffer(received)), u"48 03 08 07");
    }

    TEST(ModuleConfigTest, EnumNumbersAndNames)
    {
        using meshtastic::ModuleConfig;
        const auto serial = fromBuffer<ModuleConfig::SerialConfig>(fromHex("38 0b"));
        // 11 is not a listed mode, so the getter falls back to DEFAULT. The number itself is held
        // as an unknown field, which is why encoding still gives 38 0b.
        EXPECT_EQ(serial.mode(), ModuleConfig::SerialConfig::DEFAULT);
        EXPECT_EQ(proto::valueOf<ModuleConfig::SerialConfig::Serial_Mode>(11), std::nullopt);
        EXPECT_EQ(hexText(toBuffer(serial)), u"38 0b");

        EXPECT_EQ(
            fromBuffer<ModuleConfig::CannedMessageConfig>(fromHex("28 0a")).inputbroker_event_cw(),
            ModuleConfig::CannedMessageConfig::SELECT);
        // 10 is listed as SELECT above, but 5 is not listed and reads as NONE.
        EXPECT_EQ(
            fromBuffer<ModuleConfig::CannedMessageConfig>(fromHex("28 05")).inputbroker_event_cw(),
            ModuleConfig::CannedMessageConfig::NONE);
        EXPECT_EQ(proto::valueOf<meshtastic::Team>(15), std::nullopt);
        EXPECT_EQ(proto::valueOf<meshtastic::MemberRole>(8), meshtastic::K9);
        // The name must match the schema letter for letter, including this spelling.
        EXPECT_EQ(proto::nameOf(meshtastic::Unspecifed_Color), u"Unspecifed_Color"_s);
    }

    TEST(ModuleConfigTest, ThresholdsAreNotZigzagEncoded)
    {
        meshtastic::ModuleConfig::PaxcounterConfig pax;
        pax.set_wifi_threshold(-80);
        // -80 is sign-extended to 64 bits and takes ten payload bytes. Zigzag would turn it into
        // 159 and send just 9f 01, which a plain int32 reader would take as 159.
        EXPECT_EQ(hexText(toBuffer(pax)), u"18 b0 ff ff ff ff ff ff ff ff 01");
    }

} // namespace
} // namespace korvane
