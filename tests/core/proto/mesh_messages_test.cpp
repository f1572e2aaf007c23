/*
 * Pins the wire form and the field access of the mesh messages. Values built in code are compared
 * with golden bytes, and hex inputs are decoded, read and encoded again, which shows where
 * presence, unlisted enum numbers and unknown tags end up. Other tests build a packet through
 * field names given as strings, check that a copy is separate from its source, and feed malformed
 * and random bytes to the decoder. fromHex and hexText convert between bytes and spaced hex, so an
 * expectation can be read as tag, length and value.
 */
#include "core/proto/admin_message_payload_variant.h"
#include "core/proto/enum_values.h"
#include "core/proto/field_access_error.h"
#include "core/proto/from_radio_payload_variant.h"
#include "core/proto/message_codec.h"
#include "core/proto/message_fields.h"
#include "core/proto/node_num.h"
#include "core/proto/to_radio_payload_variant.h"
#include "proto_test_util.h"

#include "meshtastic/admin.pb.h"
#include "meshtastic/channel.pb.h"
#include "meshtastic/mesh.pb.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using proto::fromBuffer;
    using proto::toBuffer;
    using proto::tryFromBuffer;
    using test::built;
    using test::EncodeCase;
    using test::fromHex;
    using test::hexText;
    using test::RoundTripCase;

    // ---- Encoding of values built in code --------------------------------------------------

    const EncodeCase kMeshEncodeCases[] = {
        { "heartbeat", built<meshtastic::ToRadio>([](auto& m) { m.mutable_heartbeat(); }),
            "3a 00" },
        { "configuration request",
            built<meshtastic::ToRadio>([](auto& m) { m.set_want_config_id(69420); }),
            "18 ac 9e 04" },
        { "node database request",
            built<meshtastic::ToRadio>([](auto& m) { m.set_want_config_id(69421); }),
            "18 ad 9e 04" },
        { "third configuration request",
            built<meshtastic::ToRadio>([](auto& m) { m.set_want_config_id(69422); }),
            "18 ae 9e 04" },
        { "disconnect", built<meshtastic::ToRadio>([](auto& m) { m.set_disconnect(true); }),
            "20 01" },
        { "configuration complete",
            built<meshtastic::FromRadio>([](auto& m) { m.set_config_complete_id(69420); }),
            "38 ac 9e 04" },
        { "broadcast destination",
            built<meshtastic::MeshPacket>([](auto& m) { m.set_to(proto::kBroadcastNum); }),
            "15 ff ff ff ff" },
        { "text to broadcast on channel 1", built<meshtastic::MeshPacket>([](auto& m) {
             // The setters run out of tag order on purpose of the check: the bytes still come
             // sorted by tag. 15 is the destination, 18 the channel, 22 06 the nested data with
             // port 1 and payload 68 69, 35 the id in little-endian order (04 03 02 01), 50 the
             // ack flag and 58 46 the priority, 0x46 being 70.
             m.set_id(0x01020304);
             m.set_channel(1);
             m.set_want_ack(true);
             m.set_priority(meshtastic::MeshPacket::RELIABLE);
             auto* data = m.mutable_decoded();
             data->set_portnum(meshtastic::TEXT_MESSAGE_APP);
             data->set_payload("hi");
             m.set_to(proto::kBroadcastNum);
         }),
            "15 ff ff ff ff 18 01 22 06 08 01 12 02 68 69 35 04 03 02 01 50 01 58 46" },
        { "packet written into a ToRadio holding want_config_id",
            built<meshtastic::ToRadio>([](auto& m) {
                // Both fields belong to one oneof, so mutable_packet() drops the request id set
                // just before. Only tag 1 is written, with five bytes of content: 35 and the
                // fixed32 value 7.
                m.set_want_config_id(69420);
                m.mutable_packet()->set_id(7);
            }),
            "0a 05 35 07 00 00 00" },
        { "explicit zero hopsAway",
            built<meshtastic::NodeInfo>([](auto& m) { m.set_hops_away(0); }), "48 00" },
        { "hopsAway never set", built<meshtastic::NodeInfo>([](auto& m) { m.set_num(1); }),
            "08 01" },
        { "empty module settings", built<meshtastic::ModuleSettings>([](auto&) {}), "" },
        { "module settings with positionPrecision 0",
            built<meshtastic::ModuleSettings>([](auto& m) { m.set_position_precision(0); }),
            "08 00" },
        { "route [1, 2] packed", built<meshtastic::RouteDiscovery>([](auto& m) {
             // A packed list has one tag and one length for the whole run: 0a 08, then two
             // four-byte little-endian numbers.
             m.add_route(1);
             m.add_route(2);
         }),
            "0a 08 01 00 00 00 02 00 00 00" },
        { "negative snrTowards as a ten-byte varint",
            built<meshtastic::RouteDiscovery>([](auto& m) { m.add_snr_towards(-1); }),
            "12 0a ff ff ff ff ff ff ff ff ff 01" },
        { "user with an explicitly empty long name", built<meshtastic::User>([](auto& m) {
             // Setting an empty string still makes the field present, so 12 00 is written after
             // the nine bytes of the id. A field that was never set would leave no bytes.
             m.set_id("!000000ab");
             m.set_long_name("");
         }),
            "0a 09 21 30 30 30 30 30 30 61 62 12 00" },
        { "routing acknowledgement", built<meshtastic::Routing>([](auto& m) {
             // NONE is number 0, yet the assignment selects the field, so the acknowledgement is
             // 18 00 and not an empty message.
             m.set_error_reason(meshtastic::Routing::NONE);
         }),
            "18 00" },
        { "mqtt proxy message with text body",
            built<meshtastic::MqttClientProxyMessage>([](auto& m) {
                // The text has tag 3 and the flag tag 4, so 1a 01 78 comes before 20 00 although
                // the flag was set first. The explicit false is written too.
                m.set_topic("t");
                m.set_retained(false);
                m.set_text("x");
            }),
            "0a 01 74 1a 01 78 20 00" },
        { "remove the broadcast node number", built<meshtastic::AdminMessage>([](auto& m) {
             // This node number is a varint and not a fixed32 as in the packet destination, so the
             // 32 one bits take five bytes, ff ff ff ff 0f.
             m.set_remove_by_nodenum(proto::kBroadcastNum);
         }),
            "b0 02 ff ff ff ff 0f" },
        { "empty duplicated-key notice", built<meshtastic::ClientNotification>([](auto& m) {
             // Calling the mutable accessor is enough to make the empty submessage present, which
             // gives tag 14 with length 0.
             m.mutable_duplicated_public_key();
         }),
            "72 00" },
    };

    // The expected bytes cover three things at once: the order of tags, whether an explicit zero
    // is written, and whether a list is packed.
    TEST(MeshMessagesTest, EncodesBuiltValuesToGoldenBytes)
    {
        test::expectEncodings(kMeshEncodeCases);
    }

    // ---- Decoding and encoding again -------------------------------------------------------

    const RoundTripCase kMeshRoundTripCases[] = {
        { "unlisted hardware model goes after the listed fields", "meshtastic.User",
            "28 c8 01 12 02 41 42 38 02", "12 02 41 42 38 02 28 c8 01" },
        { "listed hardware model stays in place", "meshtastic.User", "12 02 41 42 28 ff 01",
            "12 02 41 42 28 ff 01" },
        { "route as separate fixed32 fields", "meshtastic.RouteDiscovery",
            "0d 01 00 00 00 0d 02 00 00 00", "0a 08 01 00 00 00 02 00 00 00" },
        { "route packed", "meshtastic.RouteDiscovery", "0a 08 01 00 00 00 02 00 00 00",
            "0a 08 01 00 00 00 02 00 00 00" },
        { "snrBack unpacked", "meshtastic.RouteDiscovery", "20 04 20 7f", "22 02 04 7f" },
        { "hopsAway 0 kept", "meshtastic.NodeInfo", "08 05 48 00", "08 05 48 00" },
        { "module settings with positionPrecision 0", "meshtastic.ModuleSettings", "08 00",
            "08 00" },
        { "empty module settings", "meshtastic.ModuleSettings", "", "" },
        { "MyNodeInfo unused tags 2 to 7 kept after the listed fields", "meshtastic.MyNodeInfo",
            "08 01 10 02 18 03 20 04 2a 01 41 30 06 38 07 40 09",
            "08 01 40 09 10 02 18 03 20 04 2a 01 41 30 06 38 07" },
        { "DeviceMetadata unused tag 13 kept", "meshtastic.DeviceMetadata", "68 01 58 01",
            "58 01 68 01" },
        { "negative snr towards", "meshtastic.RouteDiscovery",
            "12 0a ff ff ff ff ff ff ff ff ff 01", "12 0a ff ff ff ff ff ff ff ff ff 01" },
        { "FromRadio of a node with an unlisted hardware model", "meshtastic.FromRadio",
            "22 0b 08 05 12 07 28 c8 01 12 02 41 42", "22 0b 08 05 12 07 12 02 41 42 28 c8 01" },
        { "service envelope", "meshtastic.ServiceEnvelope",
            "0a 07 0d 01 00 00 00 2a 00 12 03 50 4b 49",
            "0a 07 0d 01 00 00 00 2a 00 12 03 50 4b 49" },
    };

    // Input and expected output may differ. In the first row 28 c8 01 carries hardware model 200,
    // which is not listed, so it is kept as an unknown field and written behind tags 2 and 7. With
    // ff 01, the listed 255, the field stays in its tag order. Unpacked lists come out packed.
    TEST(MeshMessagesTest, DecodesAndReencodesToGoldenBytes)
    {
        test::expectRoundTrips(kMeshRoundTripCases);
    }

    TEST(MeshMessagesTest, UnlistedHardwareModelReadsUnset)
    {
        // Tag 5 holds c8 01, which is 200. The enum is closed, so the number goes to the unknown
        // fields, the getter falls back to UNSET and the field counts as absent.
        const auto user = fromBuffer<meshtastic::User>(fromHex("28 c8 01 12 02 41 42"));
        EXPECT_EQ(user.hw_model(), meshtastic::UNSET);
        EXPECT_FALSE(user.has_hw_model());
        EXPECT_EQ(proto::valueOf<meshtastic::HardwareModel>(200), std::nullopt);
        // 255 is listed while 200 is not, and the enum has 152 values in all, so its numbers have
        // gaps.
        EXPECT_EQ(proto::valueOf<meshtastic::HardwareModel>(255), meshtastic::PRIVATE_HW);
        EXPECT_EQ(proto::nameOf(meshtastic::PRIVATE_HW), u"PRIVATE_HW"_s);
        EXPECT_EQ(proto::nameOf(meshtastic::THINKNODE_MX), u"THINKNODE_MX"_s);
        EXPECT_EQ(proto::enumValues<meshtastic::HardwareModel>().size(), 152);
    }

    TEST(MeshMessagesTest, PresenceOfAZeroHopCount)
    {
        // 48 00 is tag 9 with value 0. The getter returns 0 with and without these bytes, so only
        // has_hops_away() or hasField() can tell a node zero hops away from one whose distance is
        // not known.
        const auto zero = fromBuffer<meshtastic::NodeInfo>(fromHex("08 05 48 00"));
        EXPECT_TRUE(zero.has_hops_away());
        EXPECT_EQ(zero.hops_away(), 0u);
        EXPECT_TRUE(proto::hasField(zero, u"hopsAway"));
        const auto absent = fromBuffer<meshtastic::NodeInfo>(fromHex("08 05"));
        EXPECT_FALSE(absent.has_hops_away());
        EXPECT_EQ(absent.hops_away(), 0u);
        EXPECT_FALSE(proto::hasField(absent, u"hopsAway"));
    }

    TEST(MeshMessagesTest, RouteListsReadTheSamePackedOrNot)
    {
        // The third input mixes both forms: a packed run that holds 1, then a single fixed32 field
        // that holds 2. The decoder appends each to the same list, in the order read.
        for (const char* hex : { "0a 08 01 00 00 00 02 00 00 00", "0d 01 00 00 00 0d 02 00 00 00",
                 "0a 04 01 00 00 00 0d 02 00 00 00" }) {
            SCOPED_TRACE(hex);
            const auto route = fromBuffer<meshtastic::RouteDiscovery>(fromHex(hex));
            // Fatal, because the indexed reads below need two elements.
            ASSERT_EQ(route.route_size(), 2);
            EXPECT_EQ(route.route(0), 1u);
            EXPECT_EQ(route.route(1), 2u);
            // Access by name returns the repeated field as one QVariantList in the same order.
            EXPECT_EQ(proto::readField(route, u"route"), QVariant(QVariantList { 1u, 2u }));
        }
    }

    TEST(MeshMessagesTest, LogLevelsDoNotFollowDeclarationOrder)
    {
        // Byte 32 is hexadecimal, so the level is number 50, and the next input has number 5.
        // Levels are told apart by these numbers and not by their position in the enum.
        EXPECT_EQ(fromBuffer<meshtastic::LogRecord>(fromHex("20 32")).level(),
            meshtastic::LogRecord::CRITICAL);
        EXPECT_EQ(fromBuffer<meshtastic::LogRecord>(fromHex("20 05")).level(),
            meshtastic::LogRecord::TRACE);
        EXPECT_EQ(proto::valueOf<meshtastic::Routing::Error>(39),
            meshtastic::Routing::PKI_SEND_FAIL_PUBLIC_KEY);
        EXPECT_EQ(proto::valueOf<meshtastic::Routing::Error>(10), std::nullopt);
        EXPECT_EQ(proto::valueOf<meshtastic::MeshPacket::AckProofStatus>(3),
            meshtastic::MeshPacket::ACK_PROOF_NO_KEY);
    }

    TEST(MeshMessagesTest, BuiltByNameAsTheSendersDo)
    {
        meshtastic::MeshPacket packet;
        // 4294967295 is the largest value the unsigned field takes and equals kBroadcastNum, as
        // the check after the refused writes shows.
        proto::writeField(packet, u"to", 4294967295u);
        proto::writeField(packet, u"id", 7u);
        proto::writeField(packet, u"wantAck", true);
        // An enum field can be written by the name of its value, as here, or by its number, as
        // portnum is below.
        proto::writeField(packet, u"priority", u"RELIABLE"_s);
        // The reference points into the packet, so the two writes through it appear in the
        // packet's own bytes as the nested run 22 06.
        auto& data = proto::mutableMessageField(packet, u"decoded");
        proto::writeField(data, u"portnum", static_cast<int>(meshtastic::TEXT_MESSAGE_APP));
        proto::writeField(data, u"payload", QByteArray("hi"));
        EXPECT_EQ(hexText(toBuffer(packet)),
            u"15 ff ff ff ff 22 06 08 01 12 02 68 69 35 07 00 00 00 50 01 58 46");

        // Outside the 32-bit range the write is refused and the previous value stays.
        EXPECT_THROW(proto::writeField(packet, u"to", 4294967296LL), FieldAccessError);
        // A negative number is refused and does not wrap around to 4294967295.
        EXPECT_THROW(proto::writeField(packet, u"id", -1), FieldAccessError);
        EXPECT_EQ(packet.to(), proto::kBroadcastNum);
        EXPECT_EQ(packet.id(), 7u);
        // The signed field ends at 2147483647, so this value is one too large. The message is
        // fresh, which shows that a refused write does not even mark the field as present.
        meshtastic::MeshPacket other;
        EXPECT_THROW(proto::writeField(other, u"rxRssi", 2147483648LL), FieldAccessError);
        EXPECT_FALSE(other.has_rx_rssi());
    }

    TEST(MeshMessagesTest, DeepCopyIsIndependent)
    {
        const auto received
            = fromBuffer<meshtastic::FromRadio>(fromHex("22 0b 08 05 12 07 28 c8 01 12 02 41 42"));
        // The copy has to take the unknown fields of nested messages along: 28 c8 01, the unlisted
        // hardware model, is still written after the new name 43 44, while the source keeps AB.
        meshtastic::FromRadio copy(received);
        copy.mutable_node_info()->mutable_user()->set_long_name("CD");
        EXPECT_EQ(hexText(toBuffer(copy)), u"22 0b 08 05 12 07 12 02 43 44 28 c8 01");
        EXPECT_EQ(received.node_info().user().long_name(), "AB");
        // Reading an absent message field does not make it present.
        const meshtastic::FromRadio empty;
        EXPECT_EQ(empty.packet().id(), 0u);
        EXPECT_FALSE(empty.has_packet());
        EXPECT_EQ(proto::whichPayloadVariant(empty), proto::FromRadio_PayloadVariant::notSet);
    }

    // ---- Bad input ---------------------------------------------------------------------------

    TEST(MeshMessagesTest, MalformedFramesAreRefused)
    {
        // The inputs break the encoding itself and not the meaning of a field, so the parser has
        // to reject them whatever the schema says.
        const char* inputs[] = {
            "22 0b 08 05", // length past the end
            "12 02 0d 01", // fixed32 cut inside a nested packet
            "38 ac 9e", // broken varint
            "00 01", // tag 0
            "0e 00", // wire type 6
            "0a 08 01 00 00 00 02 00 00", // packed run cut short
            "22 ff ff ff ff 0f 08", // length beyond any input
        };
        // The same bytes go through both entry points: tryFromBuffer reports failure by an empty
        // result, fromBuffer by an exception.
        for (const char* hex : inputs) {
            SCOPED_TRACE(hex);
            EXPECT_FALSE(tryFromBuffer<meshtastic::FromRadio>(fromHex(hex)).has_value());
            EXPECT_THROW(fromBuffer<meshtastic::FromRadio>(fromHex(hex)), MalformedMessageError);
        }
        // Here the length 7 matches the bytes that follow, but fixed32 elements take four bytes
        // each, so a run of seven cannot be split.
        EXPECT_THROW(fromBuffer<meshtastic::RouteDiscovery>(fromHex("0a 07 01 00 00 00 02 00 00")),
            MalformedMessageError);
    }

    TEST(MeshMessagesTest, RandomInputNeitherCrashesNorHangs)
    {
        // The seeds are valid messages with nested levels, multi-byte text, an explicit zero and
        // lists, so that changed copies of them can get past the first tags.
        meshtastic::FromRadio node;
        auto* info = node.mutable_node_info();
        info->set_num(0x1234abcd);
        info->mutable_user()->set_long_name("Узел");
        info->mutable_user()->set_hw_model(meshtastic::HELTEC_V3);
        info->mutable_position()->set_latitude_i(557558000);
        info->mutable_device_metrics()->set_battery_level(90);
        info->set_hops_away(0);
        meshtastic::FromRadio packet;
        auto* mesh = packet.mutable_packet();
        mesh->set_to(proto::kBroadcastNum);
        mesh->mutable_decoded()->set_portnum(meshtastic::TRACEROUTE_APP);
        meshtastic::RouteDiscovery route;
        // Negative numbers such as -1 take ten bytes as varints, so this list mixes long elements
        // with the single byte of the first one, 0.
        for (uint32_t i = 0; i < 8; ++i) {
            route.add_route(i * 1000003);
            route.add_snr_towards(-static_cast<int>(i));
        }
        // The encoded route is stored as plain payload bytes, so damage inside it need not stop
        // the outer packet from decoding.
        mesh->mutable_decoded()->set_payload(toBuffer(route).toStdString());
        meshtastic::AdminMessage admin;
        admin.mutable_set_module_config()
            ->mutable_mesh_beacon()
            ->add_broadcast_targets()
            ->set_channel_index(2);
        admin.set_session_passkey("key");
        meshtastic::AdminMessage config;
        config.mutable_get_config_response()->mutable_lora()->add_ignore_incoming(5);
        const QByteArray seeds[]
            = { toBuffer(node), toBuffer(packet), toBuffer(admin), toBuffer(config) };

        test::RandomInputs inputs(4403, { std::begin(seeds), std::end(seeds) });
        int decoded = 0;
        for (int i = 0; i < 100000; ++i) {
            const QByteArray input = inputs.next();
            // The types change after every two inputs: 0 and 1 go to FromRadio, 2 and 3 to
            // AdminMessage. Each type therefore gets even and odd draws of the generator.
            if (i % 4 < 2)
                test::decodeAnything<meshtastic::FromRadio>(input, decoded);
            else
                test::decodeAnything<meshtastic::AdminMessage>(input, decoded);
            // A fatal assertion inside a helper returns from that helper only, so the loop has to
            // look for it or it would go on for the remaining inputs.
            if (testing::Test::HasFatalFailure())
                return;
        }
        // More than one input in a hundred has to decode, otherwise the loop would have tried
        // little beyond the refusal path.
        EXPECT_GT(decoded, 1000);
    }

} // namespace
} // namespace korvane
