/*
 * Table-driven tests that pin how raw node values become limits, grades and display text. A row
 * pairs an input with its exact expected result, and the loop tags the row with SCOPED_TRACE so
 * that a failure names the input that caused it. The tables concentrate on boundaries, absent
 * values and out-of-range numbers. The SNR tests build on each other: the preset limits checked
 * first are the zero points for the margins in the quality table.
 */
#include "data/mesh/node_facts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    // A null pointer becomes an absent preset, while "" stays a present but empty one, so a single
    // table of C strings can cover both cases.
    std::optional<QString> preset(const char* name)
    {
        return name ? std::optional(QString::fromLatin1(name)) : std::nullopt;
    }

    TEST(NodeFacts, PresetSnrLimitByDisplayName)
    {
        // Unrecognised, empty and absent presets share the LongFast limit of -17.5. The values are
        // exact binary fractions, so comparing doubles with EXPECT_EQ is sound.
        const std::pair<const char*, double> cases[] = {
            { "ShortTurbo", -7.5 },
            { "ShortFast", -7.5 },
            { "ShortSlow", -10 },
            { "MediumFast", -12.5 },
            { "MediumTurbo", -12.5 },
            { "MediumSlow", -15 },
            { "LongSlow", -20 },
            { "VLongSlow", -20 },
            { "VeryLongSlow", -20 },
            { "LongFast", -17.5 },
            { "LongTurbo", -17.5 },
            { "Custom", -17.5 },
            { "longfast", -17.5 },
            { "", -17.5 },
            { nullptr, -17.5 },
        };
        for (const auto& [name, limit] : cases) {
            SCOPED_TRACE(name ? name : "none");
            EXPECT_EQ(presetSnrLimit(preset(name)), limit);
        }
    }

    struct SnrCase {
        const char* preset;
        double snr;
        SignalQuality quality;
    };

    TEST(NodeFacts, SnrQualityByMarginOverThePresetLimit)
    {
        // The margin is the SNR minus the preset limit: above 0 is good, above -5.5 fair, down to
        // and including -7.5 bad, and anything lower none. For MediumSlow, -22.5 - (-15) = -7.5 is
        // still bad, but -22.75 gives -7.75 and so none. An absent preset is measured against
        // -17.5, and a NaN reading must grade as none.
        const SnrCase cases[] = {
            { "LongFast", -10, SignalQuality::good },
            { "LongFast", -20, SignalQuality::fair }, // margin −2.5
            { "LongFast", -24, SignalQuality::bad }, // margin −6.5
            { "LongFast", -25.5, SignalQuality::none }, // margin −8
            { "ShortFast", -7.5, SignalQuality::fair }, // margin 0 is not above 0
            { "ShortFast", -7.25, SignalQuality::good },
            { "ShortTurbo", -13, SignalQuality::bad }, // margin −5.5 is not above −5.5
            { "MediumSlow", -22.5, SignalQuality::bad }, // margin −7.5 still counts
            { "MediumSlow", -22.75, SignalQuality::none },
            { nullptr, 6.25, SignalQuality::good },
            { "LongSlow", nan, SignalQuality::none },
        };
        for (const SnrCase& c : cases) {
            SCOPED_TRACE(testing::Message() << (c.preset ? c.preset : "none") << " " << c.snr);
            EXPECT_EQ(snrQuality(preset(c.preset), c.snr), c.quality);
        }
    }

    TEST(NodeFacts, RoleTitleAndNameFromTheRoleEnum)
    {
        // Numbers outside the enum come back as plain decimal digits in both forms. The ten-digit
        // row exceeds 32 bits, so it would fail if the role were narrowed before the lookup or the
        // formatting.
        const std::tuple<qint64, const char*, const char*> cases[] = {
            { 0, "Client", "Client" },
            { 1, "Client Mute", "ClientMute" },
            { 2, "Router", "Router" },
            { 9, "Lost And Found", "LostAndFound" },
            { 10, "Tak Tracker", "TakTracker" },
            { 11, "Router Late", "RouterLate" },
            { 12, "Client Base", "ClientBase" },
            { 99, "99", "99" },
            { -1, "-1", "-1" },
            { 10'000'000'000, "10000000000", "10000000000" },
        };
        for (const auto& [role, title, name] : cases) {
            SCOPED_TRACE(role);
            EXPECT_EQ(roleTitle(role), QString::fromLatin1(title));
            EXPECT_EQ(roleName(role), QString::fromLatin1(name));
        }
    }

    TEST(NodeFacts, HeardRecentlyMeansLessThanTwoWholeHoursAgo)
    {
        // The current time is passed in, which keeps the result independent of the machine's
        // clock.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'746'097'509'250, Qt::UTC);
        // Ages are in milliseconds before now: 7'199'999 is still one whole hour, and one
        // millisecond more makes two.
        const std::pair<qint64, bool> cases[] = {
            { 0, true }, { 7'199'999, true }, { 7'200'000, false }, { 86'400'000, false },
            { -5 * 3'600'000, true }, // heard "in the future": a clock ahead
        };
        for (const auto& [ago, recent] : cases) {
            SCOPED_TRACE(ago);
            EXPECT_EQ(heardRecently(now.addMSecs(-ago), now), recent);
        }
        // A missing time and an invalid QDateTime both count as not heard recently.
        EXPECT_FALSE(heardRecently(std::nullopt, now));
        EXPECT_FALSE(heardRecently(QDateTime(), now));
    }

    TEST(NodeFacts, UptimeTextShowsTheTwoLargestUnits)
    {
        // Units are truncated, not rounded, and the smaller one is shown even when zero. For
        // 4'294'967'295 seconds, 49710 full days leave 23295 seconds, which is 6 whole hours.
        // Negative input shows as zero minutes.
        const std::pair<qint64, const char*> cases[] = {
            { 0, "0 мин" },
            { 59, "0 мин" },
            { 3599, "59 мин" },
            { 3600, "1 ч 0 мин" },
            { 3660, "1 ч 1 мин" },
            { 86399, "23 ч 59 мин" },
            { 86400, "1 д 0 ч" },
            { 90000, "1 д 1 ч" },
            { 4'294'967'295, "49710 д 6 ч" },
            { -3700, "0 мин" },
        };
        for (const auto& [seconds, text] : cases) {
            SCOPED_TRACE(seconds);
            EXPECT_EQ(uptimeText(seconds), QString::fromUtf8(text));
        }
    }

    TEST(NodeFacts, BearingTextNamesTheSectorAndTheRoundedDegrees)
    {
        // Sectors are 45° wide and centred on their direction, with a boundary such as 22.5 going
        // to the next one clockwise. Only the sector wraps around the circle; the printed number
        // keeps its turns and sign: -400 is equivalent to 320, hence СЗ, yet prints as -400°. A
        // value that rounds to zero must not print as -0°, and non-finite input yields empty text.
        const std::pair<double, const char*> cases[] = {
            { 0, "С 0°" },
            { 22.4, "С 22°" },
            { 22.5, "СВ 23°" },
            { 90, "В 90°" },
            { 135, "ЮВ 135°" },
            { 180, "Ю 180°" },
            { 225, "ЮЗ 225°" },
            { 270, "З 270°" },
            { 292.5, "СЗ 293°" },
            { 337.5, "С 338°" },
            { 350, "С 350°" },
            { 720, "С 720°" },
            { -10, "С -10°" },
            { -30, "СЗ -30°" },
            { -0.3, "С 0°" },
            { -400, "СЗ -400°" },
            { nan, "" },
            { std::numeric_limits<double>::infinity(), "" },
            { -std::numeric_limits<double>::infinity(), "" },
        };
        for (const auto& [degrees, text] : cases) {
            SCOPED_TRACE(degrees);
            EXPECT_EQ(bearingText(degrees), QString::fromUtf8(text));
        }
        // Just below −22.5 the remainder plus 360 rounds to 360: still a sector of the compass.
        const QString edge = bearingText(std::nextafter(-22.5, -1000.0));
        // Either neighbouring sector is accepted because the input lies within rounding error of
        // their boundary, but the degrees must still read -23.
        EXPECT_TRUE(edge == u"С -23°"_s || edge == u"СЗ -23°"_s) << edge.toStdString();
    }

    TEST(NodeFacts, ShortFirmwareKeepsThreeParts)
    {
        // The cut falls at the third dot, and empty parts count: "..x.y" keeps "..x". With fewer
        // than three dots the text is unchanged.
        const std::pair<const char*, const char*> cases[] = {
            { "2.6.11.60ec05e", "2.6.11" },
            { "2.6.11", "2.6.11" },
            { "2.5", "2.5" },
            { "1.2.3.4.5", "1.2.3" },
            { "", "" },
            { "..x.y", "..x" },
        };
        for (const auto& [version, text] : cases) {
            SCOPED_TRACE(version);
            EXPECT_EQ(shortFirmware(QString::fromLatin1(version)), QString::fromLatin1(text));
        }
    }

} // namespace
} // namespace korvane
