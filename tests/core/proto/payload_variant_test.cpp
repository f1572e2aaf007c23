/*
 * Pins down how the payload variant helpers identify the set member of a protobuf oneof, as an
 * enum value, a name, a zero-based position and a tag. One table per envelope type drives
 * checkMembers, which decodes each row's bytes, queries the typed and generic lookups, and encodes
 * the message again. The later tests fix positions that other code depends on and match config
 * section positions to admin request type numbers. The last group feeds in unknown tags, several
 * members of one oneof and unlisted enum numbers, and checks both the reported case and the bytes
 * written back.
 */
#include "core/proto/admin_message_payload_variant.h"
#include "core/proto/client_notification_payload_variant.h"
#include "core/proto/config_payload_variant.h"
#include "core/proto/enum_values.h"
#include "core/proto/from_radio_payload_variant.h"
#include "core/proto/mesh_packet_payload_variant.h"
#include "core/proto/message_codec.h"
#include "core/proto/module_config_payload_variant.h"
#include "core/proto/mqtt_client_proxy_message_payload_variant.h"
#include "core/proto/routing_payload_variant.h"
#include "core/proto/to_radio_payload_variant.h"

#include "meshtastic/admin.pb.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <span>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using namespace proto;
    using test::fromHex;
    using test::hexText;

    // One oneof member: its case value, name and tag, and the encoding of a message holding
    // only that member at its zero value (a length of 0, a varint 0 or four zero bytes).
    template <class E> struct Member {
        // Numbered by position in the oneof, not by tag: FromRadio's packet has tag 2 but value 0.
        E value;
        // Compared exactly with the text caseName gives, so the spelling and capitals must match
        // the schema's camel case form.
        const char* name;
        // The field number from the schema. It is checked only through the generic oneofCase
        // result, since the typed enum doesn't carry it.
        int tag;
        // Starts with the field header, (tag << 3) | wire type, as a varint. Tag 2 with wire type
        // 2 gives 12; tag 16 gives 130, which needs two bytes, 82 01. The text is also compared
        // with hexText output, so it must keep that lower-case, space-separated form.
        const char* hex;
    };

    // The table lists every member in tag order: decoding each row's bytes reports the row's
    // case value at the row's position, with its name and tag in the typed and generic forms,
    // and encodes back to the same bytes. A message without a member reports notSet, last.
    template <class E> void checkMembers(std::span<const Member<E>> members)
    {
        using Message = typename OneofCaseTraits<E>::Message;
        // Doubles as the expected number of notSet, because members occupy positions 0 to count -
        // 1.
        const int count = static_cast<int>(members.size());
        // The extra one is the notSet entry. A member added to the schema but not to the table
        // stops the check here, before the rows are compared. The fatal assertion returns from
        // this helper only, so the calling test still runs its remaining lines.
        ASSERT_EQ(oneofCaseNames(detail::oneofOf<E>()).size(), count + 1)
            << "the table misses members of the schema";
        for (int position = 0; position < count; ++position) {
            const auto& member = members[position];
            // Names the failing row in the output, since all rows share the same assertion lines.
            SCOPED_TRACE(member.name);
            const QString name = QString::fromLatin1(member.name);
            const QByteArray bytes = fromHex(member.hex);
            const auto message = fromBuffer<Message>(bytes);
            // Each row holds a zero value, so this passes only if the case comes from field
            // presence. A lookup that tested for non-zero content would report notSet for every
            // row.
            const E value = whichPayloadVariant(message);
            EXPECT_EQ(value, member.value);
            // Proves that the enum values run without gaps in table order even where tags skip
            // numbers. A row inserted or moved out of tag order fails here.
            EXPECT_EQ(static_cast<int>(value), position);
            EXPECT_EQ(caseName(value), name);
            // The reverse lookup gives an optional, which equals the value only when the name was
            // found.
            EXPECT_EQ(caseFromName<E>(name), value);
            // The generic form finds the oneof by its camel case name at run time, and must agree
            // with the typed enum on name, position and tag.
            EXPECT_EQ(
                oneofCase(message, u"payloadVariant"), (OneofCase { name, position, member.tag }));
            // Encoding must keep the member although its value is zero; dropping it would lose
            // which case was set.
            EXPECT_EQ(hexText(toBuffer(message)), QString::fromLatin1(member.hex));
        }
        const Message empty;
        EXPECT_EQ(static_cast<int>(whichPayloadVariant(empty)), count);
        EXPECT_EQ(caseName(whichPayloadVariant(empty)), u"notSet"_s);
        // The name notSet is accepted as input too, so a successful name lookup does not by itself
        // mean that a real member was named.
        EXPECT_EQ(caseFromName<E>(u"notSet"), E::notSet);
        EXPECT_EQ(static_cast<int>(E::notSet), count);
    }

    // Tags 2 to 19 sit at positions 0 to 17, so position is tag minus 2. Tag 1 is a field outside
    // the oneof, which the decode cases below use as the id.
    const Member<FromRadio_PayloadVariant> kFromRadio[] = {
        { FromRadio_PayloadVariant::packet, "packet", 2, "12 00" },
        { FromRadio_PayloadVariant::myInfo, "myInfo", 3, "1a 00" },
        { FromRadio_PayloadVariant::nodeInfo, "nodeInfo", 4, "22 00" },
        { FromRadio_PayloadVariant::config, "config", 5, "2a 00" },
        { FromRadio_PayloadVariant::logRecord, "logRecord", 6, "32 00" },
        { FromRadio_PayloadVariant::configCompleteId, "configCompleteId", 7, "38 00" },
        { FromRadio_PayloadVariant::rebooted, "rebooted", 8, "40 00" },
        { FromRadio_PayloadVariant::moduleConfig, "moduleConfig", 9, "4a 00" },
        { FromRadio_PayloadVariant::channel, "channel", 10, "52 00" },
        { FromRadio_PayloadVariant::queueStatus, "queueStatus", 11, "5a 00" },
        { FromRadio_PayloadVariant::xmodemPacket, "xmodemPacket", 12, "62 00" },
        { FromRadio_PayloadVariant::metadata, "metadata", 13, "6a 00" },
        { FromRadio_PayloadVariant::mqttClientProxyMessage, "mqttClientProxyMessage", 14, "72 00" },
        { FromRadio_PayloadVariant::fileInfo, "fileInfo", 15, "7a 00" },
        { FromRadio_PayloadVariant::clientNotification, "clientNotification", 16, "82 01 00" },
        { FromRadio_PayloadVariant::deviceuiConfig, "deviceuiConfig", 17, "8a 01 00" },
        { FromRadio_PayloadVariant::lockdownStatus, "lockdownStatus", 18, "92 01 00" },
        { FromRadio_PayloadVariant::regionPresets, "regionPresets", 19, "9a 01 00" },
    };

    // The members skip tag 2, so the offset between tag and position changes inside the table:
    // packet has tag 1 at position 0, while wantConfigId has tag 3 at position 1.
    const Member<ToRadio_PayloadVariant> kToRadio[] = {
        { ToRadio_PayloadVariant::packet, "packet", 1, "0a 00" },
        { ToRadio_PayloadVariant::wantConfigId, "wantConfigId", 3, "18 00" },
        { ToRadio_PayloadVariant::disconnect, "disconnect", 4, "20 00" },
        { ToRadio_PayloadVariant::xmodemPacket, "xmodemPacket", 5, "2a 00" },
        { ToRadio_PayloadVariant::mqttClientProxyMessage, "mqttClientProxyMessage", 6, "32 00" },
        { ToRadio_PayloadVariant::heartbeat, "heartbeat", 7, "3a 00" },
    };

    // Both members are length-delimited, and a length of zero still counts as set: 2a 00 must
    // report encrypted, not notSet.
    const Member<MeshPacket_PayloadVariant> kMeshPacket[] = {
        { MeshPacket_PayloadVariant::decoded, "decoded", 4, "22 00" },
        { MeshPacket_PayloadVariant::encrypted, "encrypted", 5, "2a 00" },
    };

    // The first two members are length-delimited, while errorReason is a varint, so its header is
    // 3 << 3 | 0 = 18 in hex. Its zero value is a listed enum number and therefore sets the
    // member.
    const Member<Routing_PayloadVariant> kRouting[] = {
        { Routing_PayloadVariant::routeRequest, "routeRequest", 1, "0a 00" },
        { Routing_PayloadVariant::routeReply, "routeReply", 2, "12 00" },
        { Routing_PayloadVariant::errorReason, "errorReason", 3, "18 00" },
    };

    // Positions start at 0 although the first tag is 2, so data is 0 and text is 1.
    const Member<MqttClientProxyMessage_PayloadVariant> kMqttClientProxyMessage[] = {
        { MqttClientProxyMessage_PayloadVariant::data, "data", 2, "12 00" },
        { MqttClientProxyMessage_PayloadVariant::text, "text", 3, "1a 00" },
    };

    // The tags start at 11 but the positions still start at 0: lowEntropyKey has tag 15 and
    // position 4.
    const Member<ClientNotification_PayloadVariant> kClientNotification[] = {
        { ClientNotification_PayloadVariant::keyVerificationNumberInform,
            "keyVerificationNumberInform", 11, "5a 00" },
        { ClientNotification_PayloadVariant::keyVerificationNumberRequest,
            "keyVerificationNumberRequest", 12, "62 00" },
        { ClientNotification_PayloadVariant::keyVerificationFinal, "keyVerificationFinal", 13,
            "6a 00" },
        { ClientNotification_PayloadVariant::duplicatedPublicKey, "duplicatedPublicKey", 14,
            "72 00" },
        { ClientNotification_PayloadVariant::lowEntropyKey, "lowEntropyKey", 15, "7a 00" },
    };

    // The tags run from 1 to 17 without a gap, so position is tag minus 1. The section test
    // further down relies on these positions matching the admin request type numbers. From tag 16
    // on, the field header takes two bytes.
    const Member<ModuleConfig_PayloadVariant> kModuleConfig[] = {
        { ModuleConfig_PayloadVariant::mqtt, "mqtt", 1, "0a 00" },
        { ModuleConfig_PayloadVariant::serial, "serial", 2, "12 00" },
        { ModuleConfig_PayloadVariant::externalNotification, "externalNotification", 3, "1a 00" },
        { ModuleConfig_PayloadVariant::storeForward, "storeForward", 4, "22 00" },
        { ModuleConfig_PayloadVariant::rangeTest, "rangeTest", 5, "2a 00" },
        { ModuleConfig_PayloadVariant::telemetry, "telemetry", 6, "32 00" },
        { ModuleConfig_PayloadVariant::cannedMessage, "cannedMessage", 7, "3a 00" },
        { ModuleConfig_PayloadVariant::audio, "audio", 8, "42 00" },
        { ModuleConfig_PayloadVariant::remoteHardware, "remoteHardware", 9, "4a 00" },
        { ModuleConfig_PayloadVariant::neighborInfo, "neighborInfo", 10, "52 00" },
        { ModuleConfig_PayloadVariant::ambientLighting, "ambientLighting", 11, "5a 00" },
        { ModuleConfig_PayloadVariant::detectionSensor, "detectionSensor", 12, "62 00" },
        { ModuleConfig_PayloadVariant::paxcounter, "paxcounter", 13, "6a 00" },
        { ModuleConfig_PayloadVariant::statusmessage, "statusmessage", 14, "72 00" },
        { ModuleConfig_PayloadVariant::trafficManagement, "trafficManagement", 15, "7a 00" },
        { ModuleConfig_PayloadVariant::tak, "tak", 16, "82 01 00" },
        { ModuleConfig_PayloadVariant::meshBeacon, "meshBeacon", 17, "8a 01 00" },
    };

    // The tags have gaps, at 9, 28 to 31, 50 to 63, 68 to 93 and 101, so a position can't be
    // computed from a tag by one fixed offset. For example, setOwner has tag 32 and position 26.
    // The row for setTimeOnly is the one with a fixed 32-bit value: its header is 43 << 3 | 5 =
    // 349, written dd 02, followed by four zero bytes.
    const Member<AdminMessage_PayloadVariant> kAdminMessage[] = {
        { AdminMessage_PayloadVariant::getChannelRequest, "getChannelRequest", 1, "08 00" },
        { AdminMessage_PayloadVariant::getChannelResponse, "getChannelResponse", 2, "12 00" },
        { AdminMessage_PayloadVariant::getOwnerRequest, "getOwnerRequest", 3, "18 00" },
        { AdminMessage_PayloadVariant::getOwnerResponse, "getOwnerResponse", 4, "22 00" },
        { AdminMessage_PayloadVariant::getConfigRequest, "getConfigRequest", 5, "28 00" },
        { AdminMessage_PayloadVariant::getConfigResponse, "getConfigResponse", 6, "32 00" },
        { AdminMessage_PayloadVariant::getModuleConfigRequest, "getModuleConfigRequest", 7,
            "38 00" },
        { AdminMessage_PayloadVariant::getModuleConfigResponse, "getModuleConfigResponse", 8,
            "42 00" },
        { AdminMessage_PayloadVariant::getCannedMessageModuleMessagesRequest,
            "getCannedMessageModuleMessagesRequest", 10, "50 00" },
        { AdminMessage_PayloadVariant::getCannedMessageModuleMessagesResponse,
            "getCannedMessageModuleMessagesResponse", 11, "5a 00" },
        { AdminMessage_PayloadVariant::getDeviceMetadataRequest, "getDeviceMetadataRequest", 12,
            "60 00" },
        { AdminMessage_PayloadVariant::getDeviceMetadataResponse, "getDeviceMetadataResponse", 13,
            "6a 00" },
        { AdminMessage_PayloadVariant::getRingtoneRequest, "getRingtoneRequest", 14, "70 00" },
        { AdminMessage_PayloadVariant::getRingtoneResponse, "getRingtoneResponse", 15, "7a 00" },
        { AdminMessage_PayloadVariant::getDeviceConnectionStatusRequest,
            "getDeviceConnectionStatusRequest", 16, "80 01 00" },
        { AdminMessage_PayloadVariant::getDeviceConnectionStatusResponse,
            "getDeviceConnectionStatusResponse", 17, "8a 01 00" },
        { AdminMessage_PayloadVariant::setHamMode, "setHamMode", 18, "92 01 00" },
        { AdminMessage_PayloadVariant::getNodeRemoteHardwarePinsRequest,
            "getNodeRemoteHardwarePinsRequest", 19, "98 01 00" },
        { AdminMessage_PayloadVariant::getNodeRemoteHardwarePinsResponse,
            "getNodeRemoteHardwarePinsResponse", 20, "a2 01 00" },
        { AdminMessage_PayloadVariant::enterDfuModeRequest, "enterDfuModeRequest", 21, "a8 01 00" },
        { AdminMessage_PayloadVariant::deleteFileRequest, "deleteFileRequest", 22, "b2 01 00" },
        { AdminMessage_PayloadVariant::setScale, "setScale", 23, "b8 01 00" },
        { AdminMessage_PayloadVariant::backupPreferences, "backupPreferences", 24, "c0 01 00" },
        { AdminMessage_PayloadVariant::restorePreferences, "restorePreferences", 25, "c8 01 00" },
        { AdminMessage_PayloadVariant::removeBackupPreferences, "removeBackupPreferences", 26,
            "d0 01 00" },
        { AdminMessage_PayloadVariant::sendInputEvent, "sendInputEvent", 27, "da 01 00" },
        { AdminMessage_PayloadVariant::setOwner, "setOwner", 32, "82 02 00" },
        { AdminMessage_PayloadVariant::setChannel, "setChannel", 33, "8a 02 00" },
        { AdminMessage_PayloadVariant::setConfig, "setConfig", 34, "92 02 00" },
        { AdminMessage_PayloadVariant::setModuleConfig, "setModuleConfig", 35, "9a 02 00" },
        { AdminMessage_PayloadVariant::setCannedMessageModuleMessages,
            "setCannedMessageModuleMessages", 36, "a2 02 00" },
        { AdminMessage_PayloadVariant::setRingtoneMessage, "setRingtoneMessage", 37, "aa 02 00" },
        { AdminMessage_PayloadVariant::removeByNodenum, "removeByNodenum", 38, "b0 02 00" },
        { AdminMessage_PayloadVariant::setFavoriteNode, "setFavoriteNode", 39, "b8 02 00" },
        { AdminMessage_PayloadVariant::removeFavoriteNode, "removeFavoriteNode", 40, "c0 02 00" },
        { AdminMessage_PayloadVariant::setFixedPosition, "setFixedPosition", 41, "ca 02 00" },
        { AdminMessage_PayloadVariant::removeFixedPosition, "removeFixedPosition", 42, "d0 02 00" },
        { AdminMessage_PayloadVariant::setTimeOnly, "setTimeOnly", 43, "dd 02 00 00 00 00" },
        { AdminMessage_PayloadVariant::getUiConfigRequest, "getUiConfigRequest", 44, "e0 02 00" },
        { AdminMessage_PayloadVariant::getUiConfigResponse, "getUiConfigResponse", 45, "ea 02 00" },
        { AdminMessage_PayloadVariant::storeUiConfig, "storeUiConfig", 46, "f2 02 00" },
        { AdminMessage_PayloadVariant::setIgnoredNode, "setIgnoredNode", 47, "f8 02 00" },
        { AdminMessage_PayloadVariant::removeIgnoredNode, "removeIgnoredNode", 48, "80 03 00" },
        { AdminMessage_PayloadVariant::toggleMutedNode, "toggleMutedNode", 49, "88 03 00" },
        { AdminMessage_PayloadVariant::beginEditSettings, "beginEditSettings", 64, "80 04 00" },
        { AdminMessage_PayloadVariant::commitEditSettings, "commitEditSettings", 65, "88 04 00" },
        { AdminMessage_PayloadVariant::addContact, "addContact", 66, "92 04 00" },
        { AdminMessage_PayloadVariant::keyVerification, "keyVerification", 67, "9a 04 00" },
        { AdminMessage_PayloadVariant::factoryResetDevice, "factoryResetDevice", 94, "f0 05 00" },
        { AdminMessage_PayloadVariant::rebootOtaSeconds, "rebootOtaSeconds", 95, "f8 05 00" },
        { AdminMessage_PayloadVariant::exitSimulator, "exitSimulator", 96, "80 06 00" },
        { AdminMessage_PayloadVariant::rebootSeconds, "rebootSeconds", 97, "88 06 00" },
        { AdminMessage_PayloadVariant::shutdownSeconds, "shutdownSeconds", 98, "90 06 00" },
        { AdminMessage_PayloadVariant::factoryResetConfig, "factoryResetConfig", 99, "98 06 00" },
        { AdminMessage_PayloadVariant::nodedbReset, "nodedbReset", 100, "a0 06 00" },
        { AdminMessage_PayloadVariant::otaRequest, "otaRequest", 102, "b2 06 00" },
        { AdminMessage_PayloadVariant::sensorConfig, "sensorConfig", 103, "ba 06 00" },
        { AdminMessage_PayloadVariant::lockdownAuth, "lockdownAuth", 104, "c2 06 00" },
    };

    TEST(PayloadVariantTest, FromRadioNamesAllNineteenTagsAndNotSet)
    {
        // The enum type is given explicitly because the array converts to a span, and template
        // deduction does not look through that conversion.
        checkMembers<FromRadio_PayloadVariant>(kFromRadio);
        // Eighteen members take positions 0 to 17. The literal catches a change made to the schema
        // and the table together, which checkMembers alone would accept.
        EXPECT_EQ(static_cast<int>(FromRadio_PayloadVariant::notSet), 18);
    }

    TEST(PayloadVariantTest, ToRadioMembers) { checkMembers<ToRadio_PayloadVariant>(kToRadio); }

    TEST(PayloadVariantTest, MeshPacketMembers)
    {
        checkMembers<MeshPacket_PayloadVariant>(kMeshPacket);
    }

    TEST(PayloadVariantTest, RoutingMembers) { checkMembers<Routing_PayloadVariant>(kRouting); }

    TEST(PayloadVariantTest, MqttClientProxyMessageMembers)
    {
        checkMembers<MqttClientProxyMessage_PayloadVariant>(kMqttClientProxyMessage);
    }

    TEST(PayloadVariantTest, ClientNotificationMembers)
    {
        checkMembers<ClientNotification_PayloadVariant>(kClientNotification);
    }

    TEST(PayloadVariantTest, ModuleConfigMembers)
    {
        checkMembers<ModuleConfig_PayloadVariant>(kModuleConfig);
    }

    TEST(PayloadVariantTest, AdminMessageMembers)
    {
        checkMembers<AdminMessage_PayloadVariant>(kAdminMessage);
        // The tag runs 1-8, 10-27, 32-49, 64-67, 94-100 and 102-104 hold 8 + 18 + 18 + 4 + 7 + 3 =
        // 58 members, so notSet follows at 58.
        EXPECT_EQ(static_cast<int>(AdminMessage_PayloadVariant::notSet), 58);
    }

    // The five answers the packet router handles, at the positions it relies on.
    TEST(PayloadVariantTest, AdminAnswersSitAtTheirPositions)
    {
        // Up to tag 8 the position is tag minus 1, so getConfigResponse with tag 6 is at 5. The
        // unused tag 9 raises the difference to 2, so getRingtoneResponse with tag 15 is at 13. A
        // member added with a lower tag than one of these would shift it.
        const std::pair<AdminMessage_PayloadVariant, int> answers[] = {
            { AdminMessage_PayloadVariant::getChannelResponse, 1 },
            { AdminMessage_PayloadVariant::getConfigResponse, 5 },
            { AdminMessage_PayloadVariant::getModuleConfigResponse, 7 },
            { AdminMessage_PayloadVariant::getCannedMessageModuleMessagesResponse, 9 },
            { AdminMessage_PayloadVariant::getRingtoneResponse, 13 },
        };
        for (const auto& [value, position] : answers) {
            SCOPED_TRACE(position);
            EXPECT_EQ(static_cast<int>(value), position);
        }
    }

    // A section's position in its envelope is the number of the admin request type that asks
    // the radio for that section again; the value names pair up as listed here.
    TEST(PayloadVariantTest, SectionPositionsAreTheAdminRequestTypeNumbers)
    {
        // Pairs are matched by name because the two spellings do not follow one rule:
        // externalNotification, for instance, goes with EXTNOTIF_CONFIG in the second list.
        const std::pair<const char*, const char*> config[] = {
            { "device", "DEVICE_CONFIG" },
            { "position", "POSITION_CONFIG" },
            { "power", "POWER_CONFIG" },
            { "network", "NETWORK_CONFIG" },
            { "display", "DISPLAY_CONFIG" },
            { "lora", "LORA_CONFIG" },
            { "bluetooth", "BLUETOOTH_CONFIG" },
            { "security", "SECURITY_CONFIG" },
            { "sessionkey", "SESSIONKEY_CONFIG" },
            { "deviceUi", "DEVICEUI_CONFIG" },
        };
        for (const auto& [member, type] : config) {
            SCOPED_TRACE(member);
            const auto position = caseFromName<Config_PayloadVariant>(QString::fromLatin1(member));
            // Fatal, because the position is dereferenced just below.
            ASSERT_TRUE(position.has_value());
            // Converts the section's position straight into a request type number. valueOf gives
            // an empty optional for a number the enum does not list, which the next assertion
            // rules out.
            const auto request
                = valueOf<meshtastic::AdminMessage::ConfigType>(static_cast<int>(*position));
            ASSERT_TRUE(request.has_value());
            EXPECT_EQ(nameOf(*request), QString::fromLatin1(type));
        }
        // The notSet number lies just past the last section, and must not name a request type.
        // This fails if the request enum gains the next number while the envelope has no member
        // for it.
        EXPECT_EQ(valueOf<meshtastic::AdminMessage::ConfigType>(
                      static_cast<int>(Config_PayloadVariant::notSet)),
            std::nullopt);

        // Same check for the module sections. The list needs a new row when a section is added, as
        // the loop visits only the pairs written here.
        const std::pair<const char*, const char*> module[] = {
            { "mqtt", "MQTT_CONFIG" },
            { "serial", "SERIAL_CONFIG" },
            { "externalNotification", "EXTNOTIF_CONFIG" },
            { "storeForward", "STOREFORWARD_CONFIG" },
            { "rangeTest", "RANGETEST_CONFIG" },
            { "telemetry", "TELEMETRY_CONFIG" },
            { "cannedMessage", "CANNEDMSG_CONFIG" },
            { "audio", "AUDIO_CONFIG" },
            { "remoteHardware", "REMOTEHARDWARE_CONFIG" },
            { "neighborInfo", "NEIGHBORINFO_CONFIG" },
            { "ambientLighting", "AMBIENTLIGHTING_CONFIG" },
            { "detectionSensor", "DETECTIONSENSOR_CONFIG" },
            { "paxcounter", "PAXCOUNTER_CONFIG" },
            { "statusmessage", "STATUSMESSAGE_CONFIG" },
            { "trafficManagement", "TRAFFICMANAGEMENT_CONFIG" },
            { "tak", "TAK_CONFIG" },
            { "meshBeacon", "MESHBEACON_CONFIG" },
        };
        for (const auto& [member, type] : module) {
            SCOPED_TRACE(member);
            const auto position
                = caseFromName<ModuleConfig_PayloadVariant>(QString::fromLatin1(member));
            ASSERT_TRUE(position.has_value());
            const auto request
                = valueOf<meshtastic::AdminMessage::ModuleConfigType>(static_cast<int>(*position));
            ASSERT_TRUE(request.has_value());
            EXPECT_EQ(nameOf(*request), QString::fromLatin1(type));
        }
        // The loop compares names only, so these four lines fix the numbers themselves: tags 14 to
        // 17 become positions 13 to 16.
        EXPECT_EQ(static_cast<int>(ModuleConfig_PayloadVariant::statusmessage), 13);
        EXPECT_EQ(static_cast<int>(ModuleConfig_PayloadVariant::trafficManagement), 14);
        EXPECT_EQ(static_cast<int>(ModuleConfig_PayloadVariant::tak), 15);
        EXPECT_EQ(static_cast<int>(ModuleConfig_PayloadVariant::meshBeacon), 16);
        // With 17 module sections at 0 to 16, notSet is 17, which must have no request type.
        EXPECT_EQ(valueOf<meshtastic::AdminMessage::ModuleConfigType>(
                      static_cast<int>(ModuleConfig_PayloadVariant::notSet)),
            std::nullopt);
    }

    // ---- Bad input ---------------------------------------------------------------------------

    struct DecodeCase {
        const char* name;
        const char* input;
        // The case left after the whole input is decoded, which need not be the first member seen.
        FromRadio_PayloadVariant expected;
        // Differs from the input where a replaced member is dropped or fields come back in tag
        // order.
        const char* output;
    };

    // Members of a oneof replace each other, so the last one on the wire wins. In the third row,
    // 12 02 18 01 sets packet, then 22 02 08 05 sets nodeInfo and discards it. In the last row, ac
    // 9e 04 is the varint 44 + 30 * 128 + 4 * 16384 = 69420 for tag 7; the id with tag 1 arrives
    // later but is written first. In the second row, a2 01 is tag 20, which no listed member has,
    // so its bytes are kept without setting a case.
    const DecodeCase kFromRadioDecodeCases[] = {
        { "only id", "08 07", FromRadio_PayloadVariant::notSet, "08 07" },
        { "only an unknown tag", "a2 01 00", FromRadio_PayloadVariant::notSet, "a2 01 00" },
        { "packet then nodeInfo", "12 02 18 01 22 02 08 05", FromRadio_PayloadVariant::nodeInfo,
            "22 02 08 05" },
        { "nodeInfo then rebooted", "22 02 08 05 40 01", FromRadio_PayloadVariant::rebooted,
            "40 01" },
        { "id after the member", "38 ac 9e 04 08 01", FromRadio_PayloadVariant::configCompleteId,
            "08 01 38 ac 9e 04" },
    };

    TEST(PayloadVariantTest, FromRadioReportsWhatDecodingKept)
    {
        for (const auto& c : kFromRadioDecodeCases) {
            SCOPED_TRACE(c.name);
            const auto message = fromBuffer<meshtastic::FromRadio>(fromHex(c.input));
            EXPECT_EQ(whichPayloadVariant(message), c.expected);
            EXPECT_EQ(hexText(toBuffer(message)), QString::fromLatin1(c.output));
        }
        const auto both = fromBuffer<meshtastic::FromRadio>(fromHex("12 02 18 01 22 02 08 05"));
        // Looks at the message itself, so the result does not depend on whichPayloadVariant: the
        // earlier packet is gone, and the 5 comes from the nested bytes 08 05.
        EXPECT_FALSE(both.has_packet());
        EXPECT_EQ(both.node_info().num(), 5u);
    }

    TEST(PayloadVariantTest, AdminMessageWithoutAMemberReportsNotSet)
    {
        // The header aa 06 is 101 << 3 | 2, a field outside the oneof, and 48 is tag 9 as a
        // varint. Neither may count as a member, alone or together.
        for (const char* hex : { "", "aa 06 02 01 02", "48 05", "aa 06 00 48 05" }) {
            SCOPED_TRACE(hex);
            const auto message = fromBuffer<meshtastic::AdminMessage>(fromHex(hex));
            EXPECT_EQ(whichPayloadVariant(message), AdminMessage_PayloadVariant::notSet);
        }
        // Tag 9 is unused: it stays as unknown data and is written back after the listed fields.
        const auto unused = fromBuffer<meshtastic::AdminMessage>(fromHex("48 05 aa 06 00"));
        // The input had tag 9 first, so the swapped order shows that unknown data is written after
        // known fields whatever its place on the wire.
        EXPECT_EQ(hexText(toBuffer(unused)), u"aa 06 00 48 05");
    }

    // An error number the schema does not list is kept as unknown data; the member then reads
    // as not set while the field reads NONE, so NONE alone is no acknowledgement.
    TEST(PayloadVariantTest, UnlistedRoutingErrorLeavesTheMemberUnset)
    {
        // 18 is tag 3 as a varint and 63 in hex is 99, the unlisted error number.
        const auto routing = fromBuffer<meshtastic::Routing>(fromHex("18 63"));
        EXPECT_EQ(whichPayloadVariant(routing), Routing_PayloadVariant::notSet);
        // This is the default a getter returns for an unset field, so code must check the case
        // before it reads the reason.
        EXPECT_EQ(routing.error_reason(), meshtastic::Routing::NONE);
        EXPECT_EQ(hexText(toBuffer(routing)), u"18 63");

        // Here NONE was really sent: the getter would give the same value as above, but the case
        // is errorReason. That difference is what marks an acknowledgement.
        const auto ack = fromBuffer<meshtastic::Routing>(fromHex("18 00"));
        EXPECT_EQ(whichPayloadVariant(ack), Routing_PayloadVariant::errorReason);
        const auto noRoute = fromBuffer<meshtastic::Routing>(fromHex("18 01"));
        EXPECT_EQ(whichPayloadVariant(noRoute), Routing_PayloadVariant::errorReason);
        EXPECT_EQ(nameOf(noRoute.error_reason()), u"NO_ROUTE"_s);
    }

} // namespace
} // namespace korvane
