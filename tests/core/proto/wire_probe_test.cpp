/*
 * Pins down the protobuf behaviour that a small probe message should show: explicit presence,
 * unknown fields kept on re-encoding, unlisted enum numbers and lookup through the descriptor. The
 * tests go through the generated class directly and compare encoded bytes as hex.
 */
#include "meshtastic/wire_probe.pb.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

    using test::fromHex;
    using test::hexText;

    // Uses EXPECT_TRUE because the fatal ASSERT macros need a function returning void; after a
    // failure the caller still gets whatever bytes there are.
    QByteArray encode(const google::protobuf::MessageLite& message)
    {
        std::string bytes;
        EXPECT_TRUE(message.SerializeToString(&bytes));
        return QByteArray::fromStdString(bytes);
    }

    TEST(ProtobufPipelineTest, ScalarSetToZeroIsEncodedAndKeepsPresence)
    {
        meshtastic::WireProbe probe;
        EXPECT_EQ(hexText(encode(probe)), QString());
        probe.set_num(0);
        EXPECT_EQ(hexText(encode(probe)), u"08 00");

        meshtastic::WireProbe decoded;
        ASSERT_TRUE(decoded.ParseFromString(encode(probe).toStdString()));
        EXPECT_TRUE(decoded.has_num());
        EXPECT_FALSE(decoded.has_text());
    }

    TEST(ProtobufPipelineTest, UnknownFieldsSurviveAfterTheKnownOnes)
    {
        // unknown tag 99 (varint 42), known field 1 = 5, unknown tag 98 (bytes "hi")
        const QByteArray input = fromHex("98 06 2a 08 05 92 06 02 68 69");
        meshtastic::WireProbe probe;
        ASSERT_TRUE(probe.ParseFromString(input.toStdString()));
        EXPECT_EQ(probe.num(), 5u);
        // The known field moves to the front, and the unknown ones keep their order of arrival, 99
        // before 98.
        EXPECT_EQ(hexText(encode(probe)), u"08 05 98 06 2a 92 06 02 68 69");
    }

    TEST(ProtobufPipelineTest, UnlistedEnumNumberIsKeptAndReencoded)
    {
        meshtastic::WireProbe probe;
        ASSERT_TRUE(probe.ParseFromString(fromHex("18 07").toStdString()));
        // The accessors act as if kind were absent, yet its number 7 is still written back from
        // the unknown fields.
        EXPECT_FALSE(probe.has_kind());
        EXPECT_EQ(probe.kind(), meshtastic::WireProbe::UNSET);
        EXPECT_EQ(hexText(encode(probe)), u"18 07");
    }

    TEST(ProtobufPipelineTest, ReflectionFindsFieldsByJsonName)
    {
        const auto* descriptor = meshtastic::WireProbe::descriptor();
        ASSERT_NE(descriptor->FindFieldByName("values"), nullptr);
        EXPECT_EQ(descriptor->FindFieldByName("values")->json_name(), "values");
        EXPECT_TRUE(descriptor->FindFieldByName("values")->is_packed());
    }

} // namespace
} // namespace korvane
