#include "core/proto/admin_message_payload_variant.h"
#include "core/proto/enum_values.h"
#include "core/proto/message_codec.h"
#include "core/proto/message_fields.h"

#include "meshtastic/admin.pb.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using proto::AdminMessage_PayloadVariant;
    using proto::fromBuffer;
    using proto::toBuffer;
    using test::fromHex;
    using test::hexText;

    struct AdminCase {
        const char* name;
        std::function<void(meshtastic::AdminMessage&)> fill;
        const char* hex;
        AdminMessage_PayloadVariant variant;
    };

    const AdminCase kAdminCases[] = {
        { "ask for the LoRa section",
            [](auto& m) { m.set_get_config_request(meshtastic::AdminMessage::LORA_CONFIG); },
            "28 05", AdminMessage_PayloadVariant::getConfigRequest },
        { "ask for the device section, number 0",
            [](auto& m) { m.set_get_config_request(meshtastic::AdminMessage::DEVICE_CONFIG); },
            "28 00", AdminMessage_PayloadVariant::getConfigRequest },
        { "ask for the beacon module section",
            [](auto& m) {
                m.set_get_module_config_request(meshtastic::AdminMessage::MESHBEACON_CONFIG);
            },
            "38 10", AdminMessage_PayloadVariant::getModuleConfigRequest },
        { "begin editing", [](auto& m) { m.set_begin_edit_settings(true); }, "80 04 01",
            AdminMessage_PayloadVariant::beginEditSettings },
        { "commit editing", [](auto& m) { m.set_commit_edit_settings(true); }, "88 04 01",
            AdminMessage_PayloadVariant::commitEditSettings },
        { "remove node 4294967295", [](auto& m) { m.set_remove_by_nodenum(4294967295u); },
            "b0 02 ff ff ff ff 0f", AdminMessage_PayloadVariant::removeByNodenum },
        { "favourite node", [](auto& m) { m.set_set_favorite_node(0x1234abcd); },
            "b8 02 cd d7 d2 91 01", AdminMessage_PayloadVariant::setFavoriteNode },
        { "ringtone request", [](auto& m) { m.set_get_ringtone_request(true); }, "70 01",
            AdminMessage_PayloadVariant::getRingtoneRequest },
        { "canned messages text",
            [](auto& m) { m.set_set_canned_message_module_messages("Да|Нет"); },
            "a2 02 0b d0 94 d0 b0 7c d0 9d d0 b5 d1 82",
            AdminMessage_PayloadVariant::setCannedMessageModuleMessages },
        { "reboot in 5 seconds", [](auto& m) { m.set_reboot_seconds(5); }, "88 06 05",
            AdminMessage_PayloadVariant::rebootSeconds },
        { "factory reset of the configuration", [](auto& m) { m.set_factory_reset_config(1); },
            "98 06 01", AdminMessage_PayloadVariant::factoryResetConfig },
        { "time only", [](auto& m) { m.set_set_time_only(1700000000); }, "dd 02 00 f1 53 65",
            AdminMessage_PayloadVariant::setTimeOnly },
        { "owner and session passkey",
            [](auto& m) {
                m.mutable_set_owner()->set_short_name("AB");
                m.set_session_passkey("\x01\x02");
            },
            "82 02 04 1a 02 41 42 aa 06 02 01 02", AdminMessage_PayloadVariant::setOwner },
        { "channel written after the owner keeps the passkey",
            [](auto& m) {
                m.mutable_set_owner()->set_short_name("AB");
                m.set_session_passkey("\x01\x02");
                m.mutable_set_channel()->set_index(1);
            },
            "8a 02 02 08 01 aa 06 02 01 02", AdminMessage_PayloadVariant::setChannel },
        { "only the session passkey", [](auto& m) { m.set_session_passkey(""); }, "aa 06 00",
            AdminMessage_PayloadVariant::notSet },
    };

    TEST(AdminMessagesTest, GoldenBytesBothWays)
    {
        for (const auto& c : kAdminCases) {
            SCOPED_TRACE(c.name);
            meshtastic::AdminMessage message;
            c.fill(message);
            EXPECT_EQ(proto::whichPayloadVariant(message), c.variant);
            EXPECT_EQ(hexText(toBuffer(message)), QString::fromLatin1(c.hex));
            const auto decoded = fromBuffer<meshtastic::AdminMessage>(fromHex(c.hex));
            EXPECT_EQ(proto::whichPayloadVariant(decoded), c.variant);
            EXPECT_EQ(decoded.SerializeAsString(), message.SerializeAsString());
        }
    }

    TEST(AdminMessagesTest, AnswersReadThroughTheirMembers)
    {
        // getConfigResponse holding lora with hop limit 3, then the canned-message text.
        const auto config = fromBuffer<meshtastic::AdminMessage>(fromHex("32 04 32 02 40 03"));
        ASSERT_EQ(
            proto::whichPayloadVariant(config), AdminMessage_PayloadVariant::getConfigResponse);
        EXPECT_EQ(config.get_config_response().lora().hop_limit(), 3u);

        const auto canned = fromBuffer<meshtastic::AdminMessage>(fromHex("5a 03 61 7c 62"));
        ASSERT_EQ(proto::whichPayloadVariant(canned),
            AdminMessage_PayloadVariant::getCannedMessageModuleMessagesResponse);
        EXPECT_EQ(canned.get_canned_message_module_messages_response(), "a|b");

        // Absent members read as empty values without becoming present.
        const meshtastic::AdminMessage empty;
        EXPECT_EQ(empty.get_ringtone_response(), "");
        EXPECT_EQ(empty.get_channel_response().index(), 0);
        EXPECT_EQ(proto::messageField(empty, u"getModuleConfigResponse").ByteSizeLong(), 0u);
        EXPECT_EQ(proto::whichPayloadVariant(empty), AdminMessage_PayloadVariant::notSet);
        EXPECT_FALSE(empty.has_get_channel_response());
    }

    TEST(AdminMessagesTest, RequestTypesByNumber)
    {
        using meshtastic::AdminMessage;
        EXPECT_EQ(proto::valueOf<AdminMessage::ConfigType>(5), AdminMessage::LORA_CONFIG);
        EXPECT_EQ(proto::valueOf<AdminMessage::ConfigType>(10), std::nullopt);
        EXPECT_EQ(proto::valueOf<AdminMessage::ConfigType>(-1), std::nullopt);
        EXPECT_EQ(
            proto::valueOf<AdminMessage::ModuleConfigType>(16), AdminMessage::MESHBEACON_CONFIG);
        EXPECT_EQ(proto::valueOf<AdminMessage::ModuleConfigType>(17), std::nullopt);
        // An unlisted request type number stays as unknown data and the member reads as unset.
        const auto unlisted = fromBuffer<AdminMessage>(fromHex("28 0a"));
        EXPECT_EQ(proto::whichPayloadVariant(unlisted), AdminMessage_PayloadVariant::notSet);
        EXPECT_EQ(hexText(toBuffer(unlisted)), u"28 0a");
    }

    TEST(AdminMessagesTest, SensorConfigKeepsEverySensor)
    {
        meshtastic::SensorConfig sensors;
        sensors.mutable_scd4x_config()->set_set_asc(true);
        sensors.mutable_sen5x_config()->set_start_fan_cleaning(true);
        const QByteArray bytes = toBuffer(sensors);
        EXPECT_EQ(hexText(bytes), u"0a 02 08 01 12 02 18 01");
        const auto decoded = fromBuffer<meshtastic::SensorConfig>(bytes);
        EXPECT_TRUE(decoded.has_scd4x_config());
        EXPECT_TRUE(decoded.has_sen5x_config());
    }

    TEST(AdminMessagesTest, VerificationNonceIsSixtyFourBitsWide)
    {
        meshtastic::KeyVerificationAdmin verification;
        verification.set_nonce(4294967296ULL);
        const QByteArray bytes = toBuffer(verification);
        EXPECT_EQ(hexText(bytes), u"18 80 80 80 80 10");
        EXPECT_EQ(fromBuffer<meshtastic::KeyVerificationAdmin>(bytes).nonce(), 4294967296ULL);
    }

    TEST(AdminMessagesTest, SharedContactBuiltByName)
    {
        meshtastic::SharedContact contact;
        proto::writeField(contact, u"nodeNum", 5u);
        proto::writeField(proto::mutableMessageField(contact, u"user"), u"longName", u"Б"_s);
        proto::writeField(contact, u"manuallyVerified", false);
        EXPECT_EQ(hexText(toBuffer(contact)), u"08 05 12 04 12 02 d0 91 20 00");
    }

} // namespace
} // namespace korvane
