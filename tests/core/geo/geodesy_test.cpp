/*
 * Pins down the numbers and texts of the geodesy functions: great-circle distance and initial
 * bearing between two points, the distance as shown to the user, and coordinates read from and
 * written to text. Each test walks a table of inputs with expected results. The tables lean
 * towards the edges, such as antipodes, identical points, rounding ties and values that parse as
 * numbers but are no position. Formatting and parsing are also run back to back, since what one
 * writes the other must accept.
 */
#include "core/geo/geodesy.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(Geodesy, DistancesAndBearingsOnTheSphere)
    {
        struct Case {
            GeoPoint from;
            GeoPoint to;
            double km;
            double bearing;
        };
        // The half circles fix the sphere's radius: 6371.0088 km gives 20015.114 and passes, while
        // a round 6371 km gives 20015.087 and misses the 0.005 tolerance. Identical points have no
        // direction, and 0 is the agreed answer for them.
        const std::array cases = {
            Case { { 0, 0 }, { 0, 0 }, 0.0, 0 },
            Case { { 55.75, 37.62 }, { 55.75, 37.62 }, 0.0, 0 },
            Case { { 0, 0 }, { 1, 0 }, 111.195, 0 },
            Case { { 0, 0 }, { 0, 1 }, 111.195, 90 },
            Case { { 0, 0 }, { 0, -1 }, 111.195, 270 },
            Case { { 0, 0 }, { -1, 0 }, 111.195, 180 },
            // Antipodes: rounding pushes the haversine term above 1, which the cap absorbs.
            Case { { 0, 0 }, { 0, 180 }, 20015.11, 90 },
            Case { { 90, 0 }, { -90, 0 }, 20015.11, 180 },
            Case { { 55.7558, 37.6173 }, { 59.9343, 30.3351 }, 633.0, 320.19 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.from.latitude << "," << c.from.longitude << " → "
                                            << c.to.latitude << "," << c.to.longitude);
            const double km = distanceKm(c.from, c.to);
            EXPECT_FALSE(std::isnan(km));
            // The pair of cities is given to the nearest kilometre or so and gets a tolerance of 1
            // km; the other distances must agree within 5 m.
            EXPECT_NEAR(km, c.km, c.km > 600 && c.km < 700 ? 1.0 : 0.005);
            const double bearing = bearingDeg(c.from, c.to);
            // The range is half open: due west comes out as 270, not -90, and north is 0, not 360.
            EXPECT_GE(bearing, 0.0);
            EXPECT_LT(bearing, 360.0);
            EXPECT_NEAR(bearing, c.bearing, 0.1);
        }
    }

    TEST(Geodesy, DistanceTextPicksItsUnitBeforeRounding)
    {
        // The unit follows from the unrounded distance: metres below 1 km, one decimal below 100
        // km, whole kilometres from there. So 0.9996 km is 999.6 m and reads as 1000 m, not 1,0
        // km, and 99.96 keeps its decimal as 100,0. Of the ties, 1.25 is the telling one, as
        // rounding half to even would give 1,2.
        const std::array<std::pair<double, const char16_t*>, 13> cases { {
            { 0.0, u"0 м" },
            { 0.0004, u"0 м" },
            { 0.0005, u"1 м" },
            { 0.5, u"500 м" },
            { 0.9996, u"1000 м" },
            { 1.0, u"1,0 км" },
            { 12.34, u"12,3 км" },
            { 1.25, u"1,3 км" }, // an exact tie goes away from zero, as every shown number
            { 4.75, u"4,8 км" },
            { 99.96, u"100,0 км" },
            { 100.0, u"100 км" },
            { 2345.6, u"2346 км" },
            { 20015.11, u"20015 км" },
        } };
        for (const auto& [km, text] : cases) {
            SCOPED_TRACE(km);
            EXPECT_EQ(distanceText(km), QString::fromUtf16(text));
        }
    }

    TEST(Geodesy, LatLonTextRoundTripsAndRejectsWhatIsNotAPoint)
    {
        // An absent text is a legal input and yields no point, the same as a text that can't be
        // read.
        struct Case {
            std::optional<QString> text;
            std::optional<GeoPoint> point;
        };
        // The limits themselves are valid, spaces around either number are dropped, and an
        // exponent is fine. The comma is the only separator and must occur once. 0x1p3 equals 8
        // and would be in range, yet hexadecimal notation is refused.
        const std::array cases = {
            Case { u"55.75, 37.62"_s, GeoPoint { 55.75, 37.62 } },
            Case { u"  -33.86 ,151.21  "_s, GeoPoint { -33.86, 151.21 } },
            Case { u"90, -180"_s, GeoPoint { 90, -180 } },
            Case { u"1e1, 2"_s, GeoPoint { 10, 2 } },
            Case { std::nullopt, std::nullopt },
            Case { u""_s, std::nullopt },
            Case { u"91, 0"_s, std::nullopt },
            Case { u"0, 180.5"_s, std::nullopt },
            Case { u"55.75; 37.62"_s, std::nullopt },
            Case { u"1,2,3"_s, std::nullopt },
            Case { u"55.75,"_s, std::nullopt },
            Case { u"север, юг"_s, std::nullopt },
            // Not finite: would turn every distance from this point into NaN.
            Case { u"NaN, 0"_s, std::nullopt },
            Case { u"nan, 0"_s, std::nullopt },
            Case { u"inf, 0"_s, std::nullopt },
            Case { u"0, -inf"_s, std::nullopt },
            Case { u"0x1p3, 0"_s, std::nullopt },
            Case { u"1e309, 0"_s, std::nullopt },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text.value_or(u"<none>"_s).toStdString());
            EXPECT_EQ(parseLatLon(c.text), c.point);
        }
    }

    TEST(Geodesy, FormatLatLonWritesFiveDecimalsThatParseBack)
    {
        const std::array<std::pair<GeoPoint, const char*>, 4> cases { {
            { { 55.75, 37.62 }, "55.75000, 37.62000" },
            { { -33.868819, 151.209296 }, "-33.86882, 151.20930" },
            { { 0, 0 }, "0.00000, 0.00000" },
            { { -90, 180 }, "-90.00000, 180.00000" },
        } };
        for (const auto& [point, text] : cases) {
            SCOPED_TRACE(text);
            EXPECT_EQ(formatLatLon(point), QString::fromLatin1(text));
            const auto back = parseLatLon(formatLatLon(point));
            // Fatal, because the next lines dereference the optional.
            ASSERT_TRUE(back);
            // Rounding to five decimals moves a value by at most half of the last digit, 0.000005:
            // -33.868819 is written as -33.86882, off by 0.000001.
            EXPECT_NEAR(back->latitude, point.latitude, 0.000005);
            EXPECT_NEAR(back->longitude, point.longitude, 0.000005);
        }
    }

} // namespace
} // namespace korvane
