/*
 * Checks lookups between enum numbers, value names and generated enum types, both through the
 * typed templates and through the calls that take an EnumDescriptor. One test probes single
 * numbers in and around the gaps of several enums. The other two walk tables whose rows pair a
 * descriptor getter with an expected name or count, so one loop can cover many unrelated enum
 * types. The expected values are written out by hand, so a schema change that alters one of them
 * fails the matching check.
 */
#include "core/proto/enum_values.h"

#include "meshtastic/channel.pb.h"
#include "meshtastic/config.pb.h"
#include "meshtastic/device_ui.pb.h"
#include "meshtastic/portnums.pb.h"
#include "meshtastic/xmodem.pb.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using google::protobuf::EnumDescriptor;
    using google::protobuf::GetEnumDescriptor;

    TEST(EnumValuesTest, ValueOfKnowsOnlyListedNumbers)
    {
        using Role = meshtastic::Channel_Role;
        // DISABLED is number 0, so the result has to tell a found zero from nothing found: 0 gives
        // a value, while 3, one past SECONDARY, and -1 give nullopt.
        EXPECT_EQ(proto::valueOf<Role>(0), meshtastic::Channel::DISABLED);
        EXPECT_EQ(proto::valueOf<Role>(1), meshtastic::Channel::PRIMARY);
        EXPECT_EQ(proto::valueOf<Role>(2), meshtastic::Channel::SECONDARY);
        EXPECT_EQ(proto::valueOf<Role>(3), std::nullopt);
        EXPECT_EQ(proto::valueOf<Role>(-1), std::nullopt);

        using Control = meshtastic::XModem_Control;
        // These numbers lie below 26, which is listed, so a plain check against the lowest and
        // highest number would wrongly accept them.
        for (int gap : { 3, 5, 25 })
            EXPECT_EQ(proto::valueOf<Control>(gap), std::nullopt) << gap;
        EXPECT_EQ(proto::valueOf<Control>(26), meshtastic::XModem::CTRLZ);

        // PortNum is sparse: 511 is listed although kCountCases gives the enum only 41 values, so
        // neither the count nor a range tells whether a number exists.
        EXPECT_EQ(proto::valueOf<meshtastic::PortNum>(113), std::nullopt);
        EXPECT_EQ(proto::valueOf<meshtastic::PortNum>(511), meshtastic::MAX);
        EXPECT_EQ(proto::valueOf<meshtastic::Config_LoRaConfig_RegionCode>(38), std::nullopt);
        EXPECT_EQ(proto::valueOf<meshtastic::Config_LoRaConfig_RegionCode>(37),
            meshtastic::Config::LoRaConfig::ITU2_125CM);
        EXPECT_EQ(proto::valueOf<meshtastic::Config_DeviceConfig_Role>(-5), std::nullopt);
        // 25 is below the listed 30 and still unknown, another gap in the middle of an enum.
        EXPECT_EQ(proto::valueOf<meshtastic::Language>(25), std::nullopt);
        EXPECT_EQ(proto::valueOf<meshtastic::Language>(30), meshtastic::SIMPLIFIED_CHINESE);
    }

    struct NameCase {
        // Held as a function, so the descriptor is looked up when a test calls type() and not
        // while the table is being initialised.
        const EnumDescriptor* (*type)();
        int number;
        const char* name;
    };

    // Gives each enum type a plain function of one common signature, whose address can be stored
    // in a table row.
    template <class E> const EnumDescriptor* descriptorOf() { return GetEnumDescriptor<E>(); }

    const NameCase kNameCases[] = {
        { descriptorOf<meshtastic::PortNum>, 67, "TELEMETRY_APP" },
        { descriptorOf<meshtastic::PortNum>, 35, "STORE_FORWARD_PLUSPLUS_APP" },
        { descriptorOf<meshtastic::PortNum>, 257, "ATAK_FORWARDER" },
        { descriptorOf<meshtastic::Config_DeviceConfig_Role>, 11, "ROUTER_LATE" },
        { descriptorOf<meshtastic::Config_DeviceConfig_RebroadcastMode>, 5, "CORE_PORTNUMS_ONLY" },
        { descriptorOf<meshtastic::Config_DeviceConfig_BuzzerMode>, 1, "DISABLED" },
        { descriptorOf<meshtastic::Config_DisplayConfig_OledType>, 4, "OLED_SH1107_128_128" },
        { descriptorOf<meshtastic::Config_DisplayConfig_DisplayMode>, 1, "TWOCOLOR" },
        { descriptorOf<meshtastic::Config_DisplayConfig_CompassOrientation>, 6,
            "DEGREES_180_INVERTED" },
        { descriptorOf<meshtastic::Config_LoRaConfig_ModemPreset>, 16, "MEDIUM_TURBO" },
        { descriptorOf<meshtastic::Config_LoRaConfig_RegionCode>, 32, "EU_N_868" },
        { descriptorOf<meshtastic::Config_LoRaConfig_FEM_LNA_Mode>, 2, "NOT_PRESENT" },
        { descriptorOf<meshtastic::Config_SecurityConfig_PacketSignaturePolicy>, 2,
            "PACKET_SIGNATURE_POLICY_STRICT" },
        { descriptorOf<meshtastic::DeviceUIConfig_GpsCoordinateFormat>, 6, "MLS" },
        { descriptorOf<meshtastic::CompassMode>, 2, "FREEZE_HEADING" },
        { descriptorOf<meshtastic::Theme>, 2, "RED" },
        { descriptorOf<meshtastic::XModem_Control>, 21, "NAK" },
    };

    TEST(EnumValuesTest, NameTextsByNumber)
    {
        for (const auto& c : kNameCases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(proto::enumValueName(c.type(), c.number), QString::fromLatin1(c.name));
            // The reverse lookup must lead back to the number the row started from: 35 gives
            // STORE_FORWARD_PLUSPLUS_APP, and that name gives 35 again.
            EXPECT_EQ(proto::enumValueNumber(c.type(), QString::fromLatin1(c.name)), c.number);
        }
        EXPECT_EQ(proto::nameOf(meshtastic::TELEMETRY_APP), u"TELEMETRY_APP"_s);
        // An unlisted number has no name. A null and an empty QString compare equal, so this
        // accepts either of them.
        EXPECT_EQ(proto::nameOf(static_cast<meshtastic::PortNum>(113)), QString());
        EXPECT_EQ(proto::valueFromName<meshtastic::Config_LoRaConfig_ModemPreset>(u"LONG_FAST"),
            meshtastic::Config::LoRaConfig::LONG_FAST);
        // Names match by exact case: LONG_FAST is found above, long_fast is not.
        EXPECT_EQ(proto::valueFromName<meshtastic::Config_LoRaConfig_ModemPreset>(u"long_fast"),
            std::nullopt);
    }

    // The number of listed values of every enum of these schema files.
    struct CountCase {
        const EnumDescriptor* (*type)();
        // Counts the listed values and is not the highest number: XModem_Control has 8 values
        // although its numbers reach 26.
        int count;
    };

    const CountCase kCountCases[] = {
        { descriptorOf<meshtastic::Channel_Role>, 3 },
        { descriptorOf<meshtastic::XModem_Control>, 8 },
        { descriptorOf<meshtastic::PortNum>, 41 },
        { descriptorOf<meshtastic::Config_DeviceConfig_Role>, 13 },
        { descriptorOf<meshtastic::Config_DeviceConfig_RebroadcastMode>, 6 },
        { descriptorOf<meshtastic::Config_DeviceConfig_BuzzerMode>, 5 },
        { descriptorOf<meshtastic::Config_PositionConfig_GpsMode>, 3 },
        { descriptorOf<meshtastic::Config_NetworkConfig_AddressMode>, 2 },
        { descriptorOf<meshtastic::Config_DisplayConfig_DeprecatedGpsCoordinateFormat>, 1 },
        { descriptorOf<meshtastic::Config_DisplayConfig_DisplayUnits>, 2 },
        { descriptorOf<meshtastic::Config_DisplayConfig_OledType>, 6 },
        { descriptorOf<meshtastic::Config_DisplayConfig_DisplayMode>, 4 },
        { descriptorOf<meshtastic::Config_DisplayConfig_CompassOrientation>, 8 },
        { descriptorOf<meshtastic::Config_LoRaConfig_ModemPreset>, 17 },
        { descriptorOf<meshtastic::Config_LoRaConfig_RegionCode>, 38 },
        { descriptorOf<meshtastic::Config_LoRaConfig_FEM_LNA_Mode>, 3 },
        { descriptorOf<meshtastic::Config_BluetoothConfig_PairingMode>, 3 },
        { descriptorOf<meshtastic::Config_SecurityConfig_PacketSignaturePolicy>, 3 },
        { descriptorOf<meshtastic::Theme>, 3 },
        { descriptorOf<meshtastic::Language>, 24 },
        { descriptorOf<meshtastic::CompassMode>, 3 },
        { descriptorOf<meshtastic::DeviceUIConfig_GpsCoordinateFormat>, 7 },
    };

    TEST(EnumValuesTest, EveryEnumListsItsValuesWithZeroFirst)
    {
        for (const auto& c : kCountCases) {
            const auto* type = c.type();
            SCOPED_TRACE(type->full_name());
            const auto values = proto::enumValues(type);
            EXPECT_EQ(values.size(), c.count);
            // Has to be fatal, since first() may not be called on an empty list.
            ASSERT_FALSE(values.isEmpty());
            // Protobuf returns the first listed value for an unset field of a closed enum, so zero
            // in front makes such a field read as value 0.
            EXPECT_EQ(values.first().number, 0);
        }
        const auto language = proto::enumValues<meshtastic::Language>();
        // Position and number are both 21 here, but the next entry, at position 22, has number 30.
        // Code that takes a list index for an enum value would go wrong from there on.
        EXPECT_EQ(language.at(21), (proto::EnumValueInfo { u"AZERBAIJANI"_s, 21 }));
        EXPECT_EQ(language.at(22), (proto::EnumValueInfo { u"SIMPLIFIED_CHINESE"_s, 30 }));
    }

} // namespace
} // namespace korvane
