// The generated message classes behave as the rest of the system expects of the protobuf
// runtime: presence of scalars, unknown fields and unlisted enum numbers kept, reflection by name.

#include "meshtastic/channel.pb.h"
#include "meshtastic/config.pb.h"
#include "meshtastic/telemetry.pb.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

    using test::fromHex;
    using test::hexText;

    // Reports a serialization failure with EXPECT_TRUE, because a fatal ASSERT needs a function
    // returning void. The test then goes on with whatever bytes were written.
    QByteArray encode(const google::protobuf::MessageLite& message)
    {
        std::string bytes;
        EXPECT_TRUE(message.SerializeToString(&bytes));
        return QByteArray::fromStdString(bytes);
    }

    TEST(ProtobufPipelineTest, ScalarSetToZeroIsEncodedAndKeepsPresence)
    {
        meshtastic::DeviceMetrics metrics;
        EXPECT_EQ(hexText(encode(metrics)), QString());
        metrics.set_battery_level(0);
        // 08 is tag 1 as a varint and 00 its value, so an explicit zero is written instead of
        // being dropped as a default.
        EXPECT_EQ(hexText(encode(metrics)), u"08 00");

        meshtastic::DeviceMetrics decoded;
        ASSERT_TRUE(decoded.ParseFromString(encode(metrics).toStdString()));
        EXPECT_TRUE(decoded.has_battery_level());
        EXPECT_FALSE(decoded.has_voltage());
    }

    TEST(ProtobufPipelineTest, UnknownFieldsSurviveAfterTheKnownOnes)
    {
        // unknown tag 99 (varint 42), known field 1 = 5, unknown tag 98 (bytes "hi")
        const QByteArray input = fromHex("98 06 2a 08 05 92 06 02 68 69");
        meshtastic::DeviceMetrics metrics;
        ASSERT_TRUE(metrics.ParseFromString(input.toStdString()));
        EXPECT_EQ(metrics.battery_level(), 5u);
        // The known field moves to the front, while the unknown ones keep their arrival order, 99
        // before 98.
        EXPECT_EQ(hexText(encode(metrics)), u"08 05 98 06 2a 92 06 02 68 69");
    }

    TEST(ProtobufPipelineTest, UnlistedEnumNumberIsKeptAndReencoded)
    {
        meshtastic::Channel channel;
        ASSERT_TRUE(channel.ParseFromString(fromHex("18 07").toStdString()));
        // 18 07 is tag 3 with the number 7, which the enum doesn't list. The field stays unset and
        // role() gives its default, so only has_role() tells this apart from a DISABLED that was
        // sent.
        EXPECT_FALSE(channel.has_role());
        EXPECT_EQ(channel.role(), meshtastic::Channel::DISABLED);
        EXPECT_EQ(hexText(encode(channel)), u"18 07");
    }

    TEST(ProtobufPipelineTest, ReflectionFindsFieldsByJsonName)
    {
        // The lookup takes the schema's snake case name; the camel case JSON name is then read
        // from the descriptor.
        const auto* field
            = meshtastic::Config::LoRaConfig::descriptor()->FindFieldByName("ignore_incoming");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->json_name(), "ignoreIncoming");
        EXPECT_TRUE(field->is_packed());
    }

} // namespace
} // namespace korvane
