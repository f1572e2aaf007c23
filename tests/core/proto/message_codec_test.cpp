/*
 * Pins how messages are turned into bytes and back, with the configuration, channel and telemetry
 * types as examples. Two tables compare built values and decoded inputs with golden bytes, and
 * further tests read the decoded fields to check presence, enum fallback, unknown fields and oneof
 * selection. Malformed input has to fail through each decoding entry point with the right error.
 * Text with invalid UTF-8 has to pass without a log line, which the test observes by swapping the
 * global Qt message handler for a while. A closing loop decodes random and damaged bytes.
 */
#include "core/proto/config_payload_variant.h"
#include "core/proto/message_codec.h"
#include "core/proto/telemetry_variant.h"
#include "proto_test_util.h"

#include "meshtastic/channel.pb.h"
#include "meshtastic/config.pb.h"
#include "meshtastic/connection_status.pb.h"
#include "meshtastic/device_ui.pb.h"
#include "meshtastic/telemetry.pb.h"

#include "support/test_support.h"

#include <QLoggingCategory>

#include <google/protobuf/stubs/logging.h>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using proto::fromBuffer;
    using proto::toBuffer;
    using proto::tryFromBuffer;
    using test::built;
    using test::RoundTripCase;
    using test::EncodeCase;
    using test::fromHex;
    using test::hexText;

    // ---- Encoding of values built in code --------------------------------------------------

    const EncodeCase kEncodeCases[] = {
        { "settings with moduleSettings holding positionPrecision 0",
            built<meshtastic::ChannelSettings>(
                [](auto& m) { m.mutable_module_settings()->set_position_precision(0); }),
            "3a 02 08 00" },
        { "settings without moduleSettings",
            built<meshtastic::ChannelSettings>([](auto& m) { m.set_psk("\x01"); }), "12 01 01" },
        { "disabled channel slot 5", built<meshtastic::Channel>([](auto& m) {
             // DISABLED is number 0 and still has to be written as 18 00, because the assignment
             // makes the field present.
             m.set_index(5);
             m.set_role(meshtastic::Channel::DISABLED);
         }),
            "08 05 18 00" },
        { "channel index 0, role DISABLED", built<meshtastic::Channel>([](auto& m) {
             // Both values are zero, yet four bytes come out. The empty channel in the next row
             // gives none, so the two states stay distinct on the wire.
             m.set_index(0);
             m.set_role(meshtastic::Channel::DISABLED);
         }),
            "08 00 18 00" },
        { "empty channel", built<meshtastic::Channel>([](auto&) {}), "" },
        { "explicit zero uint32",
            built<meshtastic::DeviceMetrics>([](auto& m) { m.set_battery_level(0); }), "08 00" },
        { "explicit false",
            built<meshtastic::Config::DeviceConfig>([](auto& m) { m.set_serial_enabled(false); }),
            "10 00" },
        { "explicit empty text",
            built<meshtastic::ChannelSettings>([](auto& m) { m.set_name(""); }), "1a 00" },
        { "explicit zero float",
            built<meshtastic::DeviceMetrics>([](auto& m) { m.set_voltage(0); }), "15 00 00 00 00" },
        { "fields set out of order are written by tag",
            built<meshtastic::Config::DeviceConfig>([](auto& m) {
                // Assigned in the order buzzer mode, time zone, role, but written by tag: 08 0b is
                // tag 1 with role 11, 5a 05 is tag 11 with five characters, 68 04 is tag 13.
                m.set_buzzer_mode(meshtastic::Config::DeviceConfig::DIRECT_MSG_ONLY);
                m.set_tzdef("MSK-3");
                m.set_role(meshtastic::Config::DeviceConfig::ROUTER_LATE);
            }),
            "08 0b 5a 05 4d 53 4b 2d 33 68 04" },
        { "config without a member", built<meshtastic::Config>([](auto&) {}), "" },
        { "config holding an empty sessionkey",
            built<meshtastic::Config>([](auto& m) { m.mutable_sessionkey(); }), "4a 00" },
        { "lora written into a config holding device", built<meshtastic::Config>([](auto& m) {
             // The members share a oneof, so mutable_lora() discards the device settings made on
             // the line before. What remains is tag 6 with two bytes, 40 03 for a hop limit of 3.
             m.mutable_device()->set_role(meshtastic::Config::DeviceConfig::ROUTER);
             m.mutable_lora()->set_hop_limit(3);
         }),
            "32 02 40 03" },
        { "ignoreIncoming packed", built<meshtastic::Config::LoRaConfig>([](auto& m) {
             // ba 06 is tag 103 as a length-delimited field, spread over two bytes since tags
             // above 15 do not fit in one. A length of 2 and the two varints follow.
             m.add_ignore_incoming(1);
             m.add_ignore_incoming(2);
         }),
            "ba 06 02 01 02" },
        { "powermonEnables beyond 32 bits", built<meshtastic::Config::PowerConfig>([](auto& m) {
             // 4294967296 is 2 to the power 32. A varint carries seven bits a byte, lowest first,
             // so four bytes 80 hold 28 zero bits and the last byte 10 adds 16 shifted by 28.
             m.set_powermon_enables(4294967296ULL);
         }),
            "80 02 80 80 80 80 10" },
        { "negative txPower as a ten-byte varint",
            built<meshtastic::Config::LoRaConfig>([](auto& m) { m.set_tx_power(-1); }),
            "50 ff ff ff ff ff ff ff ff ff 01" },
        { "address 10.1.2.3", built<meshtastic::Config::NetworkConfig::IpV4Config>([](auto& m) {
             // The first part of the address sits in the lowest byte of the number. A fixed32 is
             // written lowest byte first, so 0x0302010A gives 0a 01 02 03, which reads as
             // 10.1.2.3.
             m.set_ip(0x0302010A);
         }),
            "0d 0a 01 02 03" },
        { "deviceMetrics request",
            built<meshtastic::Telemetry>([](auto& m) { m.mutable_device_metrics(); }), "12 00" },
        { "environmentMetrics request",
            built<meshtastic::Telemetry>([](auto& m) { m.mutable_environment_metrics(); }),
            "1a 00" },
        { "airQualityMetrics request",
            built<meshtastic::Telemetry>([](auto& m) { m.mutable_air_quality_metrics(); }),
            "22 00" },
        { "powerMetrics request",
            built<meshtastic::Telemetry>([](auto& m) { m.mutable_power_metrics(); }), "2a 00" },
        { "localStats request",
            built<meshtastic::Telemetry>([](auto& m) { m.mutable_local_stats(); }), "32 00" },
        { "time is always four bytes", built<meshtastic::Telemetry>([](auto& m) { m.set_time(1); }),
            "0d 01 00 00 00" },
        { "oneWireTemperature packed floats", built<meshtastic::EnvironmentMetrics>([](auto& m) {
             // Packed floats share one tag and one length, here 8 for two values. 21.5 is 41ac0000
             // as a 32-bit float and appears as 00 00 ac 41.
             m.add_one_wire_temperature(21.5f);
             m.add_one_wire_temperature(22.0f);
         }),
            "ba 01 08 00 00 ac 41 00 00 b0 41" },
        { "freememBytes beyond 32 bits",
            built<meshtastic::HostMetrics>([](auto& m) { m.set_freemem_bytes(4294967296ULL); }),
            "10 80 80 80 80 10" },
        { "ipAddress never set", built<meshtastic::NetworkConnectionStatus>([](auto&) {}), "" },
        { "ipAddress set to 0",
            built<meshtastic::NetworkConnectionStatus>([](auto& m) { m.set_ip_address(0); }),
            "0d 00 00 00 00" },
        { "language of the radio screen",
            built<meshtastic::DeviceUIConfig>([](auto& m) { m.set_language(meshtastic::RUSSIAN); }),
            "58 0b" },
    };

    // An exact match of the bytes also guards presence: a field dropped because its value is zero,
    // or one written without being set, changes the output.
    TEST(MessageCodecTest, EncodesBuiltValuesToGoldenBytes)
    {
        test::expectEncodings(kEncodeCases);
    }

    // ---- Decoding and encoding again -------------------------------------------------------

    const RoundTripCase kRoundTripCases[] = {
        { "unknown tag 3 goes after the listed fields", "meshtastic.Config.DeviceConfig",
            "18 07 08 02", "08 02 18 07" },
        { "unknown tags of every wire type are kept in order", "meshtastic.DeviceMetrics",
            "08 50 a0 06 2a 28 64 a5 06 01 02 03 04 aa 06 02 68 69 a9 06 01 02 03 04 05 06 07 08",
            "08 50 28 64 a0 06 2a a5 06 01 02 03 04 aa 06 02 68 69 a9 06 01 02 03 04 05 06 07 08" },
        { "unlisted region number is written back", "meshtastic.Config.LoRaConfig", "38 26",
            "38 26" },
        { "unlisted language number is written back", "meshtastic.DeviceUIConfig", "58 19",
            "58 19" },
        { "unlisted role inside a config member", "meshtastic.Config", "0a 02 08 63",
            "0a 02 08 63" },
        { "unlisted enum number after listed fields", "meshtastic.Config.LoRaConfig", "38 26 40 03",
            "40 03 38 26" },
        { "device then lora decodes to lora", "meshtastic.Config", "0a 02 08 02 32 02 40 03",
            "32 02 40 03" },
        { "deviceMetrics then environmentMetrics decodes to environmentMetrics",
            "meshtastic.Telemetry", "12 02 08 64 1a 05 0d 00 00 a0 41", "1a 05 0d 00 00 a0 41" },
        { "telemetry tag 10 stays unknown", "meshtastic.Telemetry", "52 00 12 00", "12 00 52 00" },
        { "ignoreIncoming unpacked input", "meshtastic.Config.LoRaConfig", "b8 06 01 b8 06 02",
            "ba 06 02 01 02" },
        { "ignoreIncoming packed and unpacked mixed", "meshtastic.Config.LoRaConfig",
            "ba 06 01 01 b8 06 02", "ba 06 02 01 02" },
        { "oneWireTemperature unpacked input", "meshtastic.EnvironmentMetrics",
            "bd 01 00 00 ac 41 bd 01 00 00 b0 41", "ba 01 08 00 00 ac 41 00 00 b0 41" },
        { "empty sessionkey", "meshtastic.Config", "4a 00", "4a 00" },
        { "empty input", "meshtastic.Config", "", "" },
        { "explicit zeros stay", "meshtastic.Channel", "08 00 18 00", "08 00 18 00" },
        { "name cut in the middle of a character", "meshtastic.ChannelSettings",
            "1a 03 41 d0 d0 28 01", "1a 03 41 d0 d0 28 01" },
        { "unknown group is kept", "meshtastic.Channel", "08 01 a3 06 08 05 a4 06",
            "08 01 a3 06 08 05 a4 06" },
    };

    // Expected bytes differ from the input where encoding brings them into a fixed form. 38 26 40
    // 03 turns into 40 03 38 26, as region 38 is not listed and moves behind the known fields. Of
    // two oneof members only the last survives, and unpacked lists come out packed. Unknown fields
    // keep their order among themselves, and an unknown group is kept with its start a3 06 and end
    // a4 06.
    TEST(MessageCodecTest, DecodesAndReencodesToGoldenBytes)
    {
        test::expectRoundTrips(kRoundTripCases);
    }

    TEST(MessageCodecTest, PresenceFollowsTheInput)
    {
        // 08 00 is an explicit battery level of 0. The voltage is missing from the input, and its
        // getter returns 0 as well, so the value alone does not show whether a field was sent.
        const auto metrics = fromBuffer<meshtastic::DeviceMetrics>(fromHex("08 00"));
        EXPECT_TRUE(metrics.has_battery_level());
        EXPECT_EQ(metrics.battery_level(), 0u);
        EXPECT_FALSE(metrics.has_voltage());
        EXPECT_EQ(metrics.voltage(), 0.0f);
        EXPECT_FALSE(metrics.has_voltage()) << "reading must not set the field";

        // No bytes at all and two explicit zeros read alike through the getters. The round-trip
        // table shows that they are still encoded differently.
        for (const char* hex : { "", "08 00 18 00" }) {
            SCOPED_TRACE(hex);
            const auto channel = fromBuffer<meshtastic::Channel>(fromHex(hex));
            EXPECT_EQ(channel.index(), 0);
            EXPECT_EQ(channel.role(), meshtastic::Channel::DISABLED);
        }

        const auto voltage = fromBuffer<meshtastic::DeviceMetrics>(fromHex("15 66 66 86 40"));
        // The bytes are the 32-bit float closest to 4.2. Widened to double it is
        // 4.199999809265137, so a comparison with the double 4.2 would fail.
        EXPECT_EQ(static_cast<double>(voltage.voltage()), 4.199999809265137);
        // Both fields hold 2 to the power 32, which would turn into 0 if it passed through a
        // 32-bit integer on the way.
        EXPECT_EQ(fromBuffer<meshtastic::HostMetrics>(fromHex("10 80 80 80 80 10")).freemem_bytes(),
            4294967296ULL);
        EXPECT_EQ(fromBuffer<meshtastic::Config::PowerConfig>(fromHex("80 02 80 80 80 80 10"))
                      .powermon_enables(),
            4294967296ULL);
    }

    TEST(MessageCodecTest, UnlistedEnumNumberReadsAsValueZero)
    {
        // 26 is hexadecimal for 38, a region number that is not listed. The decoder puts it among
        // the unknown fields, so the getter returns UNSET and has_region() is false, although
        // encoding the message would write the number back.
        const auto lora = fromBuffer<meshtastic::Config::LoRaConfig>(fromHex("38 26"));
        EXPECT_EQ(lora.region(), meshtastic::Config::LoRaConfig::UNSET);
        EXPECT_FALSE(lora.has_region());

        // Hexadecimal 19 is 25, a gap in the language numbers, so the reading falls back to
        // ENGLISH.
        const auto ui = fromBuffer<meshtastic::DeviceUIConfig>(fromHex("58 19"));
        EXPECT_EQ(ui.language(), meshtastic::ENGLISH);
    }

    TEST(MessageCodecTest, CopyKeepsUnknownFieldsThroughAnEdit)
    {
        // 18 07 is tag 3, which this message does not list. The copy must carry it along when the
        // role changes from 2 to 12, or an edit would silently remove settings that this schema
        // does not know.
        const auto received = fromBuffer<meshtastic::Config::DeviceConfig>(fromHex("08 02 18 07"));
        meshtastic::Config::DeviceConfig edited(received);
        edited.set_role(meshtastic::Config::DeviceConfig::CLIENT_BASE);
        EXPECT_EQ(hexText(toBuffer(edited)), u"08 0c 18 07");
        // The edit must not reach back into the message it was copied from.
        EXPECT_EQ(hexText(toBuffer(received)), u"08 02 18 07");
    }

    TEST(MessageCodecTest, OneofKeepsTheLastMemberRead)
    {
        // The input holds device settings in tag 1 and then radio settings in tag 6. Each member
        // read replaces the one before, so the device settings are gone and not merely hidden.
        const auto config = fromBuffer<meshtastic::Config>(fromHex("0a 02 08 02 32 02 40 03"));
        EXPECT_EQ(proto::whichPayloadVariant(config), proto::Config_PayloadVariant::lora);
        EXPECT_FALSE(config.has_device());
        EXPECT_EQ(config.lora().hop_limit(), 3u);

        const auto telemetry
            = fromBuffer<meshtastic::Telemetry>(fromHex("12 02 08 64 1a 05 0d 00 00 a0 41"));
        EXPECT_EQ(proto::whichVariant(telemetry), proto::Telemetry_Variant::environmentMetrics);
        // 20 is exact in binary, so comparing floats for equality is sound here.
        EXPECT_EQ(telemetry.environment_metrics().temperature(), 20.0f);

        // Tag 10 is unknown to Telemetry, so reading it does not select a member of the variant.
        const auto withTag10 = fromBuffer<meshtastic::Telemetry>(fromHex("52 00"));
        EXPECT_EQ(proto::whichVariant(withTag10), proto::Telemetry_Variant::notSet);
        // The time lies outside the oneof: it can be present while no variant is chosen, and the
        // request below shows the opposite case.
        const auto timeOnly = fromBuffer<meshtastic::Telemetry>(fromHex("0d 01 00 00 00"));
        EXPECT_EQ(proto::whichVariant(timeOnly), proto::Telemetry_Variant::notSet);
        EXPECT_TRUE(timeOnly.has_time());

        // 2a 00 is tag 5 with length 0. An empty submessage still selects its member, which is how
        // a request for power metrics looks on the wire.
        const auto request = fromBuffer<meshtastic::Telemetry>(fromHex("2a 00"));
        EXPECT_EQ(proto::whichVariant(request), proto::Telemetry_Variant::powerMetrics);
        EXPECT_FALSE(request.has_time());
    }

    // ---- Bad input ---------------------------------------------------------------------------

    struct BadInputCase {
        const char* name;
        // Full protobuf name of the message. A type used here for the first time also needs a
        // branch in the test that walks the table.
        const char* type;
        const char* input;
    };

    // The rows cut or corrupt input at different depths. In 0a 04 5a 09 41 42 the outer length 4
    // is right, but the text inside claims nine bytes where two are left. 56 00 is the unlisted
    // tag 10 with wire type 6, so being unknown does not excuse a bad wire type. a3 06 opens a
    // group that no a4 06 closes, and 0c closes one that was never opened.
    const BadInputCase kBadInputCases[] = {
        { "truncated varint", "meshtastic.Config.DeviceConfig", "08 ff ff" },
        { "varint longer than ten bytes", "meshtastic.Config.DeviceConfig",
            "08 ff ff ff ff ff ff ff ff ff ff 01" },
        { "truncated fixed32", "meshtastic.Telemetry", "0d 01 00" },
        { "truncated tag", "meshtastic.Config", "80" },
        { "tag without its length", "meshtastic.Config", "0a" },
        { "length past the end", "meshtastic.Config", "0a 05 08 01" },
        { "length past the end of a nested message", "meshtastic.Config", "0a 04 5a 09 41 42" },
        { "tag 0", "meshtastic.Config.DeviceConfig", "00 01" },
        { "tag 0 after a valid field", "meshtastic.Telemetry", "0d 01 00 00 00 00" },
        { "tag 0 inside a nested message", "meshtastic.Config", "0a 02 00 00" },
        { "wire type 6", "meshtastic.Config.DeviceConfig", "0e 00" },
        { "wire type 7", "meshtastic.Config.DeviceConfig", "0f 00" },
        { "wire type 6 on an unknown tag", "meshtastic.Telemetry", "56 00" },
        { "wire type 7 inside a nested message", "meshtastic.Telemetry", "12 02 0f 00" },
        { "end of a group that never started", "meshtastic.Channel", "0c" },
        { "group that never ends", "meshtastic.Channel", "a3 06 08 05" },
        { "packed run cut short", "meshtastic.Config.LoRaConfig", "ba 06 03 01 02" },
        { "packed floats of a length that is no multiple of four", "meshtastic.EnvironmentMetrics",
            "ba 01 03 00 00 ac" },
    };

    // Checks that both typed entry points refuse the bytes. M has to be the type named in the
    // table row, since the error is compared with the name from its descriptor.
    template <class M> void expectRefused(const QByteArray& bytes)
    {
        EXPECT_FALSE(tryFromBuffer<M>(bytes).has_value());
        // The exception is caught by hand because its contents are checked, which EXPECT_THROW
        // does not offer.
        try {
            fromBuffer<M>(bytes);
            // Reached only when fromBuffer returned normally, so the test cannot pass for lack of
            // an exception.
            ADD_FAILURE() << "decoding succeeded";
        } catch (const MalformedMessageError& error) {
            // The name is the full one with dots, for instance meshtastic.Config.DeviceConfig, and
            // the message text ends with that same name.
            EXPECT_EQ(error.typeName(), QString::fromStdString(M::descriptor()->full_name()));
            EXPECT_EQ(error.message(), u"не удалось разобрать сообщение "_s + error.typeName());
        }
    }

    TEST(MessageCodecTest, MalformedInputFailsWithoutPartialValue)
    {
        for (const auto& c : kBadInputCases) {
            SCOPED_TRACE(c.name);
            const QByteArray bytes = fromHex(c.input);
            auto message = test::newMessage(QString::fromLatin1(c.type));
            // Fatal, because the next check dereferences the pointer. A misspelled type name in a
            // row should end here and not in a crash.
            ASSERT_NE(message, nullptr);
            // The third entry point works on a message chosen at run time and reports failure by
            // its return value.
            EXPECT_FALSE(proto::parseInto(*message, bytes));
            const QString type = QString::fromLatin1(c.type);
            // A template argument has to be known when compiling, so the name from the row is
            // matched against each type in turn. The last branch fails the test, so a row with a
            // new type cannot skip the typed checks unnoticed.
            if (type == u"meshtastic.Config")
                expectRefused<meshtastic::Config>(bytes);
            else if (type == u"meshtastic.Telemetry")
                expectRefused<meshtastic::Telemetry>(bytes);
            else if (type == u"meshtastic.Channel")
                expectRefused<meshtastic::Channel>(bytes);
            else if (type == u"meshtastic.Config.DeviceConfig")
                expectRefused<meshtastic::Config::DeviceConfig>(bytes);
            else if (type == u"meshtastic.Config.LoRaConfig")
                expectRefused<meshtastic::Config::LoRaConfig>(bytes);
            else if (type == u"meshtastic.EnvironmentMetrics")
                expectRefused<meshtastic::EnvironmentMetrics>(bytes);
            else
                ADD_FAILURE() << "no typed check for " << c.type;
        }
    }

    TEST(MessageCodecTest, MalformedMessageErrorIsAKorvaneError)
    {
        // The input announces five bytes and ends. Catching the base class has to be enough for
        // callers that do not care which error it was.
        EXPECT_THROW(fromBuffer<meshtastic::Config>(fromHex("0a 05")), Error);
    }

    // ---- Invalid UTF-8 -----------------------------------------------------------------------

    QStringList g_captured;

    // Qt takes a plain function pointer as message handler, which cannot carry state of its own,
    // so the lines are collected in the global list above. The category is put in front to let the
    // test check where a line came from.
    void captureMessages(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        g_captured.append(QString::fromLatin1(context.category) + u": "_s + text);
    }

    TEST(MessageCodecTest, TextWithInvalidUtf8DecodesQuietly)
    {
        g_captured.clear();
        // The handler applies to the whole process, so the old one is kept and put back as soon as
        // the decoding is done.
        const auto previous = qInstallMessageHandler(captureMessages);
        // Other library complaints still reach the Qt log (this proves the forwarder is in
        // place, so the silence below is not just the library writing to stderr).
        GOOGLE_LOG(WARNING) << "probe line";
        // The probe line is set aside and the list emptied, so whatever it holds later was logged
        // by decoding or encoding.
        const QStringList forwarded = g_captured;
        g_captured.clear();

        // "Ж" is d0 96; the name is cut after its first byte, then a valid field follows.
        const auto settings
            = fromBuffer<meshtastic::ChannelSettings>(fromHex("1a 03 41 42 d0 28 01"));
        // Encoding stays inside the captured stretch, so a complaint about the text at this stage
        // would be noticed as well.
        const QByteArray reencoded = toBuffer(settings);
        // Comes before the assertions, because a failing ASSERT leaves the function at once and
        // would keep the capturing handler installed for later tests.
        qInstallMessageHandler(previous);

        ASSERT_EQ(forwarded.size(), 1);
        // The library's own warning has to arrive under this Qt category.
        EXPECT_TRUE(forwarded.first().startsWith(u"korvane.protobuf: "_s));
        EXPECT_TRUE(forwarded.first().contains(u"probe line"_s));
        EXPECT_TRUE(g_captured.isEmpty()) << g_captured.join(u'\n').toStdString();

        // The field keeps the raw bytes, including the lone d0 with which the name was cut.
        EXPECT_EQ(QByteArray::fromStdString(settings.name()), fromHex("41 42 d0"));
        // 28 01 follows the broken text, so the parser went on reading after it.
        EXPECT_TRUE(settings.uplink_enabled());
        EXPECT_EQ(hexText(reencoded), u"1a 03 41 42 d0 28 01");
        // Only the conversion to QString replaces the incomplete character, by U+FFFD. The message
        // itself and its encoding stay as received.
        EXPECT_EQ(QString::fromStdString(settings.name()), u"AB\uFFFD"_s);
    }

    // ---- Random input ----------------------------------------------------------------------

    TEST(MessageCodecTest, RandomInputNeitherCrashesNorHangs)
    {
        // Half the inputs are noise; half are valid encodings with a few bytes changed, which
        // reach deeper into nested messages, packed runs and unknown fields.
        meshtastic::Config config;
        auto* lora = config.mutable_lora();
        lora->set_region(meshtastic::Config::LoRaConfig::EU_868);
        // A negative number takes ten bytes as a varint, which gives the damaged copies a long run
        // to break.
        lora->set_tx_power(-3);
        // The elements have varints of different lengths: 0 takes one byte, 77777 three, and from
        // i = 27 on, with 2099979, four.
        for (uint32_t i = 0; i < 40; ++i)
            lora->add_ignore_incoming(i * 77777);
        meshtastic::Telemetry telemetry;
        telemetry.set_time(1700000000);
        auto* environment = telemetry.mutable_environment_metrics();
        environment->set_temperature(21.5f);
        // Thirty floats of four bytes form one packed run of 120 bytes. A change to its length
        // byte moves the end of the run away from a multiple of four or into what follows.
        for (int i = 0; i < 30; ++i)
            environment->add_one_wire_temperature(static_cast<float>(i));
        // The third seed is written by hand, since encoding a Config would give one oneof member
        // only. This one has several in a row, an empty one among them, and a d0 byte without its
        // continuation.
        const QByteArray seeds[] = { toBuffer(config), toBuffer(telemetry),
            fromHex("0a 02 08 02 32 02 40 03 4a 00 52 05 0a 03 41 d0 20") };

        test::RandomInputs inputs(20240607, { std::begin(seeds), std::end(seeds) });
        int decoded = 0;
        for (int i = 0; i < 200000; ++i) {
            const QByteArray input = inputs.next();
            // Two inputs in a row go to each type, 0 and 1 to Config, 2 and 3 to Telemetry, so
            // both types see even and odd draws. Seeds of one type also reach the decoder of the
            // other.
            if (i % 4 < 2)
                test::decodeAnything<meshtastic::Config>(input, decoded);
            else
                test::decodeAnything<meshtastic::Telemetry>(input, decoded);
            // A fatal assertion in decodeAnything only leaves that helper, so without this check
            // the loop would run on through the rest of the 200000 inputs.
            if (testing::Test::HasFatalFailure())
                return;
        }
        // Sanity: the mutated half decodes often enough to exercise the encoder.
        EXPECT_GT(decoded, 1000);
    }

} // namespace
} // namespace korvane
