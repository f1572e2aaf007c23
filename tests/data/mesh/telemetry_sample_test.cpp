/*
 * Checks how parseSample() sorts a telemetry message into plausible values, rejected values and a
 * flag for external power. Each entry of sampleCases() fills a message and states the expected
 * split, and one test runs it through both overloads, the one taking a message and the one taking
 * encoded bytes, so the two must agree. The remaining tests cover bytes that do not decode, which
 * give no sample at all, and what counts as an empty sample.
 */
#include "data/mesh/telemetry_sample.h"

#include "core/proto/message_codec.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using meshtastic::Telemetry;

    constexpr double sampleNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double sampleInf = std::numeric_limits<double>::infinity();

    struct SampleCase {
        const char* name;
        TelemetryKind kind;
        // Receives a message in which only the time is set, and adds the fields of the case.
        std::function<void(Telemetry&)> fill;
        QHash<QString, double> values;
        // Values that were present but out of range or not finite, under the metric's key and with
        // the number as it was received. Absent fields belong in neither hash.
        QHash<QString, double> rejected;
        bool powered = false;
    };

    // Lies 250 ms after the whole second that the test writes into the message's own time field,
    // so a sample that took its time from the message would not match.
    const QDateTime takenAt = QDateTime::fromMSecsSinceEpoch(1'746'097'509'250, Qt::UTC);

    const std::vector<SampleCase>& sampleCases()
    {
        static const std::vector<SampleCase> cases {
            { "battery above 100 means external power, no level", TelemetryKind::device,
                [](Telemetry& t) {
                    // 101 is above the battery range of 0 to 100, yet it is not listed as
                    // rejected: it turns into the powered flag and leaves no battery entry in
                    // either hash.
                    t.mutable_device_metrics()->set_battery_level(101);
                    t.mutable_device_metrics()->set_voltage(4.2f);
                },
                { { u"voltage"_s, double(4.2f) } }, {}, true },
            { "battery 100 is a level", TelemetryKind::device,
                [](Telemetry& t) { t.mutable_device_metrics()->set_battery_level(100); },
                { { u"battery"_s, 100 } }, {} },
            { "battery 0 present is a level", TelemetryKind::device,
                [](Telemetry& t) { t.mutable_device_metrics()->set_battery_level(0); },
                { { u"battery"_s, 0 } }, {} },
            { "voltage 31 is rejected", TelemetryKind::device,
                [](Telemetry& t) {
                    // 31 is just over the upper limit of 30. Rejecting one metric must not affect
                    // its neighbours, so the channel utilization in the same message is still
                    // kept.
                    t.mutable_device_metrics()->set_voltage(31);
                    t.mutable_device_metrics()->set_channel_utilization(12.5f);
                },
                { { u"chUtil"_s, 12.5 } }, { { u"voltage"_s, 31 } } },
            { "uptime alone", TelemetryKind::device,
                [](Telemetry& t) { t.mutable_device_metrics()->set_uptime_seconds(86400); },
                { { u"uptime"_s, 86400 } }, {} },
            { "dew point of 20 °C at 50 %", TelemetryKind::environment,
                [](Telemetry& t) {
                    // No field carries the dew point; it is computed from these two and joins the
                    // values like a measured metric.
                    t.mutable_environment_metrics()->set_temperature(20);
                    t.mutable_environment_metrics()->set_relative_humidity(50);
                },
                { { u"temperature"_s, 20 }, { u"humidity"_s, 50 }, { u"dewPoint"_s, 9.2552 } },
                {} },
            { "humidity 0 gives no dew point", TelemetryKind::environment,
                [](Telemetry& t) {
                    t.mutable_environment_metrics()->set_temperature(20);
                    // 0 is within the humidity range and is kept as a value, but the dew point
                    // falls without limit as humidity nears 0, so none is given.
                    t.mutable_environment_metrics()->set_relative_humidity(0);
                },
                { { u"temperature"_s, 20 }, { u"humidity"_s, 0 } }, {} },
            { "humidity 120 is rejected and gives no dew point", TelemetryKind::environment,
                [](Telemetry& t) {
                    t.mutable_environment_metrics()->set_temperature(20);
                    // A rejected input must not feed the computed metric. The dew point is then
                    // simply absent, not rejected.
                    t.mutable_environment_metrics()->set_relative_humidity(120);
                },
                { { u"temperature"_s, 20 } }, { { u"humidity"_s, 120 } } },
            { "NaN temperature is rejected and gives no dew point", TelemetryKind::environment,
                [](Telemetry& t) {
                    // NaN is neither below the minimum nor above the maximum, so those two
                    // comparisons alone would let it through.
                    t.mutable_environment_metrics()->set_temperature(float(sampleNan));
                    t.mutable_environment_metrics()->set_relative_humidity(40);
                },
                { { u"humidity"_s, 40 } }, { { u"temperature"_s, sampleNan } } },
            { "infinite current is rejected though its range is unbounded",
                TelemetryKind::environment,
                [](Telemetry& t) {
                    // Infinity does lie within a range from minus to plus infinity, so finiteness
                    // has to be checked apart from the range.
                    t.mutable_environment_metrics()->set_current(float(sampleInf));
                },
                {}, { { u"envCurrent"_s, sampleInf } } },
            { "pressure below 300 hPa is rejected", TelemetryKind::environment,
                [](Telemetry& t) {
                    // 299 misses the lower limit of 300, while lux at 0 sits exactly on its own
                    // lower limit and is kept: range ends are inclusive.
                    t.mutable_environment_metrics()->set_barometric_pressure(299);
                    t.mutable_environment_metrics()->set_lux(0);
                },
                { { u"lux"_s, 0 } }, { { u"pressure"_s, 299 } } },
            { "particle sizes read their own fields", TelemetryKind::airQuality,
                [](Telemetry& t) {
                    // The field names run one size ahead of the metric keys: pm10_standard feeds
                    // pm1, and pm100_standard feeds pm10.
                    t.mutable_air_quality_metrics()->set_pm10_standard(3);
                    t.mutable_air_quality_metrics()->set_pm25_standard(5);
                    t.mutable_air_quality_metrics()->set_pm100_standard(9);
                    // No metric reads this field, so its 1000 must show up in neither hash.
                    t.mutable_air_quality_metrics()->set_pm10_environmental(1000);
                },
                { { u"pm1"_s, 3 }, { u"pm25"_s, 5 }, { u"pm10"_s, 9 } }, {} },
            { "power channel current may be negative", TelemetryKind::power,
                [](Telemetry& t) {
                    t.mutable_power_metrics()->set_ch3_current(-250);
                    t.mutable_power_metrics()->set_ch8_voltage(101);
                },
                { { u"ch3I"_s, -250 } }, { { u"ch8V"_s, 101 } } },
            { "a message of another variant tells nothing", TelemetryKind::device,
                [](Telemetry& t) { t.mutable_environment_metrics()->set_voltage(3.3f); }, {}, {} },
            { "an empty message tells nothing", TelemetryKind::environment, [](Telemetry&) {}, {},
                {} },
        };
        return cases;
    }

    // QHash has no defined order, so the keys are sorted before two hashes are compared.
    QStringList sortedKeys(const QHash<QString, double>& values)
    {
        QStringList keys = values.keys();
        keys.sort();
        return keys;
    }

    // Comparing the hashes directly would fail for NaN, which is unequal to itself, and for the
    // dew point, which is stated to four decimals.
    void expectSameValues(
        const QHash<QString, double>& actual, const QHash<QString, double>& expected)
    {
        EXPECT_EQ(sortedKeys(actual), sortedKeys(expected));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            // Gives 0 for a missing key, which would pass where 0 is expected. The comparison of
            // the keys above is what catches that.
            const double value = actual.value(it.key());
            // NaN and infinity need branches of their own because EXPECT_NEAR works on the
            // difference, and the difference of two equal infinities is NaN.
            if (std::isnan(*it))
                EXPECT_TRUE(std::isnan(value));
            else if (std::isinf(*it))
                EXPECT_EQ(value, *it);
            else
                EXPECT_NEAR(value, *it, 0.0001);
        }
    }

    TEST(TelemetrySample, ParseSampleSortsValuesByPlausibility)
    {
        for (const SampleCase& c : sampleCases()) {
            SCOPED_TRACE(c.name);
            Telemetry message;
            message.set_time(1'746'097'509);
            c.fill(message);
            // value() throws if the bytes do not decode, so a failed round trip fails the test
            // instead of being skipped.
            for (const TelemetrySample& sample : { parseSample(c.kind, takenAt, message),
                     parseSample(c.kind, takenAt, proto::toBuffer(message)).value() }) {
                EXPECT_EQ(sample.takenAt(), takenAt);
                expectSameValues(sample.values(), c.values);
                expectSameValues(sample.rejected(), c.rejected);
                EXPECT_EQ(sample.powered(), c.powered);
                EXPECT_EQ(
                    sample.isEmpty(), c.values.isEmpty() && c.rejected.isEmpty() && !c.powered);
            }
        }
    }

    TEST(TelemetrySample, BytesThatDoNotDecodeGiveNoSample)
    {
        // The first input declares a field of 5 bytes but holds just 1 of them.
        EXPECT_EQ(
            parseSample(TelemetryKind::device, takenAt, test::fromHex("12 05 08")), std::nullopt);
        EXPECT_EQ(
            parseSample(TelemetryKind::device, takenAt, test::fromHex("ff ff ff")), std::nullopt);
        // No bytes at all is a valid encoding of a message without fields, so this gives an empty
        // sample and not a missing one.
        const auto empty = parseSample(TelemetryKind::power, takenAt, QByteArray());
        ASSERT_TRUE(empty.has_value());
        EXPECT_TRUE(empty->isEmpty());
    }

    TEST(TelemetrySample, PoweredAloneIsNotEmpty)
    {
        Telemetry message;
        // Gives neither a value nor a rejected entry, so the powered flag alone has to keep the
        // sample from counting as empty.
        message.mutable_device_metrics()->set_battery_level(101);
        const TelemetrySample sample = parseSample(TelemetryKind::device, takenAt, message);
        EXPECT_FALSE(sample.isEmpty());
        EXPECT_TRUE(sample.values().isEmpty());
        EXPECT_TRUE(TelemetrySample().isEmpty());
    }

} // namespace
} // namespace korvane
