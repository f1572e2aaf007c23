/*
 * Checks how the selected member of a oneof is reported, as a typed enum, as a name and as a
 * generic name, position and tag record. One template runs the same checks over a table for Config
 * and a table for Telemetry, selecting members by name and comparing the reports with each other
 * and with the encoded key. An unset oneof counts as one more case, notSet, placed right after the
 * last member.
 */
#include "core/proto/config_payload_variant.h"
#include "core/proto/field_access_error.h"
#include "core/proto/message_codec.h"
#include "core/proto/message_fields.h"
#include "core/proto/telemetry_variant.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using proto::Config_PayloadVariant;
    using proto::Telemetry_Variant;
    using test::hexText;

    struct MemberCase {
        const char* name;
        int tag;
        // Zero-based place within the oneof, which is also the typed enum's value; it is
        // independent of the tag.
        int position;
    };

    const MemberCase kConfigMembers[] = {
        { "device", 1, 0 },
        { "position", 2, 1 },
        { "power", 3, 2 },
        { "network", 4, 3 },
        { "display", 5, 4 },
        { "lora", 6, 5 },
        { "bluetooth", 7, 6 },
        { "security", 8, 7 },
        { "sessionkey", 9, 8 },
        { "deviceUi", 10, 9 },
    };

    // Position and tag do not keep a fixed distance: hostMetrics is 6 with tag 8, but
    // soilWaterMetrics is 8 with tag 11, because tag 10 is skipped.
    const MemberCase kTelemetryMembers[] = {
        { "deviceMetrics", 2, 0 },
        { "environmentMetrics", 3, 1 },
        { "airQualityMetrics", 4, 2 },
        { "powerMetrics", 5, 3 },
        { "localStats", 6, 4 },
        { "healthMetrics", 7, 5 },
        { "hostMetrics", 8, 6 },
        { "trafficManagementStats", 9, 7 },
        { "soilWaterMetrics", 11, 8 },
    };

    // Each member set through the by-name access reports its name, position and tag in all three
    // forms (typed enum, typed name, generic), and encodes as its tag with length 0.
    template <class E> void checkMembers(const auto& members, const QString& oneofName)
    {
        using Message = typename proto::OneofCaseTraits<E>::Message;
        for (const auto& member : members) {
            SCOPED_TRACE(member.name);
            const QString name = QString::fromLatin1(member.name);
            Message message;
            // The returned section is left empty on purpose: selecting the member is all that is
            // needed, and the encoding then holds just a key and a length.
            proto::mutableMessageField(message, name);
            const E value = proto::whichCase<E>(message);
            EXPECT_EQ(static_cast<int>(value), member.position);
            EXPECT_EQ(proto::caseName(value), name);
            // Name and value must convert both ways, so a misspelt entry on either side fails here
            // or on the line above.
            EXPECT_EQ(proto::caseFromName<E>(name), value);
            EXPECT_EQ(proto::oneofCase(message, oneofName),
                (proto::OneofCase { name, member.position, member.tag }));
            const QByteArray bytes = proto::toBuffer(message);
            // Tags below 16 fit a one-byte key, which with the zero length makes two bytes; larger
            // tags need a two-byte key. For soilWaterMetrics the key is 11 << 3 | 2 = 0x5a.
            ASSERT_EQ(bytes.size(), member.tag < 16 ? 2 : 3);
            EXPECT_EQ(static_cast<uint8_t>(bytes[0]), member.tag << 3 | 2);
        }
        Message empty;
        // The table must list every member of the oneof, since its size is taken as the position
        // of notSet: 10 for Config and 9 for Telemetry.
        const int count = static_cast<int>(std::size(members));
        EXPECT_EQ(static_cast<int>(proto::whichCase<E>(empty)), count);
        EXPECT_EQ(proto::caseName(static_cast<E>(count)), u"notSet"_s);
        EXPECT_EQ(proto::oneofCase(empty, oneofName), (proto::OneofCase { u"notSet"_s, count, 0 }));
        // A value past notSet has no name and gives an empty string, while an unknown name gives
        // nullopt; neither throws.
        EXPECT_EQ(proto::caseName(static_cast<E>(count + 1)), QString());
        EXPECT_EQ(proto::caseFromName<E>(u"bogus"), std::nullopt);
    }

    TEST(OneofCaseTest, ConfigPayloadVariantNamesAndPositions)
    {
        checkMembers<Config_PayloadVariant>(kConfigMembers, u"payloadVariant"_s);
        // Pins the enumerators to literal numbers, because the template compares only casts and
        // never uses their names.
        EXPECT_EQ(static_cast<int>(Config_PayloadVariant::sessionkey), 8);
        EXPECT_EQ(static_cast<int>(Config_PayloadVariant::deviceUi), 9);
        EXPECT_EQ(static_cast<int>(Config_PayloadVariant::notSet), 10);

        meshtastic::Config config;
        EXPECT_EQ(proto::whichPayloadVariant(config), Config_PayloadVariant::notSet);
        config.mutable_sessionkey();
        EXPECT_EQ(proto::whichPayloadVariant(config), Config_PayloadVariant::sessionkey);
        EXPECT_EQ(hexText(proto::toBuffer(config)), u"4a 00");
        // An empty section must still select its member after a round trip; here 4a 00 is key 9 <<
        // 3 | 2 with length 0.
        EXPECT_EQ(proto::whichPayloadVariant(
                      proto::fromBuffer<meshtastic::Config>(proto::toBuffer(config))),
            Config_PayloadVariant::sessionkey);
    }

    TEST(OneofCaseTest, TelemetryVariantNamesAndPositions)
    {
        checkMembers<Telemetry_Variant>(kTelemetryMembers, u"variant"_s);
        EXPECT_EQ(static_cast<int>(Telemetry_Variant::soilWaterMetrics), 8);
        EXPECT_EQ(static_cast<int>(Telemetry_Variant::notSet), 9);

        meshtastic::Telemetry telemetry;
        // time lies outside the oneof, so setting it must not count as a selected variant.
        telemetry.set_time(5);
        EXPECT_EQ(proto::whichVariant(telemetry), Telemetry_Variant::notSet);
        telemetry.mutable_soil_water_metrics();
        EXPECT_EQ(proto::whichVariant(telemetry), Telemetry_Variant::soilWaterMetrics);
    }

    TEST(OneofCaseTest, NameListsEndWithNotSet)
    {
        const auto* config = proto::findOneof(meshtastic::Config::descriptor(), u"payloadVariant");
        ASSERT_NE(config, nullptr);
        // Oneof lookup takes both the camel and the schema spelling, unlike findField, which
        // refuses device_ui.
        EXPECT_EQ(proto::findOneof(meshtastic::Config::descriptor(), u"payload_variant"), config);
        EXPECT_EQ(proto::oneofCaseNames(config),
            QStringList(
                { u"device"_s, u"position"_s, u"power"_s, u"network"_s, u"display"_s, u"lora"_s,
                    u"bluetooth"_s, u"security"_s, u"sessionkey"_s, u"deviceUi"_s, u"notSet"_s }));
        const auto* telemetry = proto::findOneof(meshtastic::Telemetry::descriptor(), u"variant");
        ASSERT_NE(telemetry, nullptr);
        EXPECT_EQ(proto::oneofCaseNames(telemetry).last(), u"notSet"_s);
        // Nine members plus the closing notSet.
        EXPECT_EQ(proto::oneofCaseNames(telemetry).size(), 10);
    }

    TEST(OneofCaseTest, UnknownOneofIsRefused)
    {
        meshtastic::Config config;
        // variant is a oneof of Telemetry and not of Config. The lookup answers with nullptr, but
        // asking for the case throws, so a wrong name cannot pass for notSet.
        EXPECT_EQ(proto::findOneof(config.GetDescriptor(), u"variant"), nullptr);
        EXPECT_THROW(proto::oneofCase(config, u"variant"), FieldAccessError);
    }

} // namespace
} // namespace korvane
