/*
 * Checks the functions behind the map: turning nodes into points, outlining a circle, finding the
 * points that overlap a tapped one, and searching by label or id. Only the first takes nodes;
 * overlap and search work on finished points, which these tests build by hand. Results that pick
 * from a list are compared in the order of that list, so a reordering fails even when the right
 * points are found.
 */
#include "data/mesh/map_point.h"

#include "node_rows.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::nodeRow;
    using test::secondsAgo;
    using test::testNow;

    // One box from 50 to 52 and 30 to 32. Among the nodes below only 0x33333333, at 51, 31, falls
    // inside.
    const JammerZones pointZones(
        { JammerZones::Box { 50, 52, 30, 32 } }, std::nullopt, std::nullopt, false);

    // Covers each flag with a node of its own and the fallbacks of the labels. A missing short
    // name becomes the last four hex digits of the number, a missing long name "!" and all eight:
    // 0xdeadbeef gives "beef" and "!deadbeef".
    TEST(MapPoints, LabelsStalenessAndFlagsInListOrder)
    {
        const qint64 own = 0x1234abcd;
        const QList<Node> nodes {
            nodeRow(0xdeadbeef,
                [](Node::Fields& f) {
                    f.latitude = 55.0;
                    f.longitude = 37.0;
                    // Exactly two hours is still fresh; the node heard one second earlier, at
                    // 7201, is the first to be stale.
                    f.lastHeard = secondsAgo(7200);
                    f.onRadio = true;
                }),
            nodeRow(own,
                [](Node::Fields& f) {
                    // This node has no time of last hearing, which makes other nodes stale, but
                    // the expected point is not: the own node is exempt.
                    f.longName = u"Мой узел"_s;
                    f.shortName = u"МОЙ"_s;
                    f.latitude = 55.5;
                    f.longitude = 37.5;
                    f.onRadio = true;
                }),
            nodeRow(0x0000ab12,
                [](Node::Fields& f) {
                    // Only the long name is set, so the two labels fall back independently: the
                    // short one is "ab12" from the number.
                    f.longName = u"Дача"_s;
                    f.latitude = 56.0;
                    f.longitude = 38.0;
                    f.lastHeard = secondsAgo(7201);
                    f.isFavorite = true;
                    f.onRadio = true;
                }),
            // No position: no point.
            nodeRow(0x11111111,
                [](Node::Fields& f) {
                    f.shortName = u"NOPS"_s;
                    f.lastHeard = testNow;
                    f.onRadio = true;
                }),
            nodeRow(0x22222222,
                [](Node::Fields& f) {
                    f.shortName = u"MIR"_s;
                    // The node has no position of its own, so the point takes the mirror's. It is
                    // not on the radio either, hence mirrorOnly in the expected point.
                    f.mirrorLat = 57.0;
                    f.mirrorLon = 39.0;
                    f.mirrorCorrected = true;
                    f.lastHeard = secondsAgo(60);
                }),
            nodeRow(0x33333333,
                [](Node::Fields& f) {
                    f.longName = u"Глушилка"_s;
                    f.shortName = u"JAM"_s;
                    // Inside the box: the point is flagged as spoofed but stays in the result.
                    // Being on the radio as well as the mirror, it is not mirrorOnly, and without
                    // a last hearing it is stale.
                    f.latitude = 51.0;
                    f.longitude = 31.0;
                    f.onRadio = true;
                    f.onMirror = true;
                }),
        };
        const QList<MapPoint> expected {
            { .num = 0xdeadbeef,
                .lat = 55,
                .lon = 37,
                .shortLabel = u"beef"_s,
                .longLabel = u"!deadbeef"_s },
            { .num = own,
                .lat = 55.5,
                .lon = 37.5,
                .shortLabel = u"МОЙ"_s,
                .longLabel = u"Мой узел"_s,
                .isMe = true },
            { .num = 0x0000ab12,
                .lat = 56,
                .lon = 38,
                .shortLabel = u"ab12"_s,
                .longLabel = u"Дача"_s,
                .isFavorite = true,
                .isStale = true },
            { .num = 0x22222222,
                .lat = 57,
                .lon = 39,
                .shortLabel = u"MIR"_s,
                .longLabel = u"!22222222"_s,
                .mirrorOnly = true,
                .corrected = true },
            { .num = 0x33333333,
                .lat = 51,
                .lon = 31,
                .shortLabel = u"JAM"_s,
                .longLabel = u"Глушилка"_s,
                .isStale = true,
                .spoofed = true },
        };
        const QList<MapPoint> points = mapPoints(nodes, true, own, pointZones, testNow);
        // Has to stop the test on a mismatch, since the loop indexes both lists by the size of the
        // first.
        ASSERT_EQ(points.size(), expected.size());
        for (qsizetype i = 0; i < points.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(points[i], expected[i]);
        }
    }

    // With no own number there is no node to exempt, so one never heard is stale.
    TEST(MapPoints, WithoutAnOwnNumberEveryNodeCanBeStale)
    {
        const Node node = nodeRow(5, [](Node::Fields& f) {
            f.latitude = 55.0;
            f.longitude = 37.0;
        });
        const QList<MapPoint> points = mapPoints({ node }, false, std::nullopt, {}, testNow);
        ASSERT_EQ(points.size(), 1);
        EXPECT_FALSE(points[0].isMe);
        EXPECT_TRUE(points[0].isStale);
    }

    // The outline has 128 steps of 2.8125 degrees and repeats its first point at the end, which
    // makes 129. Index 32 is therefore the bearing 32 * 2.8125 = 90 degrees.
    TEST(CirclePoints, ClosedOutlineAtTheRadius)
    {
        struct Case {
            double lat;
            double lon;
            double km;
        };
        // Includes the hard places: a centre about 11 km from the pole with a radius of 50 km, so
        // that the circle reaches across it, and a radius of 0, where the points all fall on the
        // centre.
        const std::array cases { Case { 55.75, 37.62, 100 }, Case { 0, 0, 10 },
            Case { -33.87, 151.21, 0.5 }, Case { 89.9, 0, 50 }, Case { 10, 20, 0 } };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.lat << ", " << c.lon << " r " << c.km);
            const QList<GeoPoint> points = circlePoints(c.lat, c.lon, c.km);
            ASSERT_EQ(points.size(), 129);
            EXPECT_EQ(points.first(), points.last());
            for (const GeoPoint& point : points) {
                // The tolerance grows with the radius: 1 m plus a hundred-thousandth of it, so 2 m
                // for 100 km.
                EXPECT_NEAR(distanceKm({ c.lat, c.lon }, point), c.km, 1e-3 + c.km * 1e-5);
            }
            // Near the pole the first point may lie beyond it, with a lower latitude and the
            // opposite longitude, and at radius 0 there is no bearing to measure.
            if (c.km > 0 && c.lat < 80) {
                // Bearing 0 first, then clockwise: due north, then due east a quarter round.
                EXPECT_GT(points[0].latitude, c.lat);
                EXPECT_NEAR(points[0].longitude, c.lon, 1e-9);
                EXPECT_NEAR(bearingDeg({ c.lat, c.lon }, points[32]), 90, 0.5);
            }
        }
    }

    // Leaves labels and flags at their defaults, as the overlap tests look at number and position
    // only.
    MapPoint pointAt(qint64 num, double lat, double lon)
    {
        return MapPoint { .num = num, .lat = lat, .lon = lon };
    }

    // The distance is measured on the projected plane and the radius is inclusive: 12 and 16 give
    // the root of 144 + 256, exactly 20, and 3 and -4 give exactly 5.
    TEST(OverlappingPoints, HitsWithinTheRadiusInListOrder)
    {
        // Degrees serve as pixels: x from the longitude, y from the latitude.
        const auto project = [](GeoPoint p) { return QPointF(p.longitude, p.latitude); };
        const QList<MapPoint> points {
            pointAt(1, 16, 12), // exactly 20 px away (12, 16): hit
            pointAt(2, 16.001, 12), // just beyond
            pointAt(3, 0, 0), // the tapped point
            pointAt(4, -20, 0), // exactly 20 px below
            pointAt(5, 0, 20.0001),
            pointAt(6, 3, -4),
        };
        struct Case {
            const char* name;
            MapPoint tapped;
            double radius;
            QList<qint64> hits;
        };
        // Number 9 in the last case is not in the list: its coordinates still serve as the centre,
        // but it is not added to the hits.
        const std::vector<Case> cases {
            { "radius 20", points[2], 20, { 1, 3, 4, 6 } },
            { "radius 5", points[2], 5, { 3, 6 } },
            { "radius 0: only the tapped point", points[2], 0, { 3 } },
            // The tapped point is matched by number, wherever the copy at hand says it is.
            { "tapped copy with stale coordinates", pointAt(3, 100, 100), 1, { 3 } },
            { "tapped point not in the list", pointAt(9, 0, 0), 20, { 1, 3, 4, 6 } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            QList<qint64> hits;
            for (const MapPoint& hit : overlappingPoints(points, c.tapped, project, c.radius))
                hits.append(hit.num);
            EXPECT_EQ(hits, c.hits);
        }
    }

    // The query is trimmed and matched as a part of either label or of the id, ignoring case in
    // Cyrillic too. A blank query finds nothing, not everything.
    TEST(SearchPoints, LabelsAnyCaseAndTheNodeId)
    {
        const QList<MapPoint> points {
            { .num = 0x1234ab12, .shortLabel = u"ab12"_s, .longLabel = u"!1234ab12"_s },
            { .num = 0x00000001, .shortLabel = u"ДЧА"_s, .longLabel = u"Дача у реки"_s },
            { .num = 0x0000ab12, .shortLabel = u"BASE"_s, .longLabel = u"Base camp"_s },
            { .num = 0x00000002, .shortLabel = u"RIV"_s, .longLabel = u"River"_s },
        };
        struct Case {
            QString query;
            QList<qint64> found;
        };
        // "AB12" finds the first point by its labels, but 0x0000ab12 only through its id
        // "!0000ab12", as neither of its labels contains the text. "!0000" matches three ids and
        // shows that the list order is kept: 1, 0x0000ab12, 2.
        const std::vector<Case> cases {
            { u"  AB12 "_s, { 0x1234ab12, 0x0000ab12 } },
            { u"дача"_s, { 1 } },
            { u"дча"_s, { 1 } },
            { u"base"_s, { 0x0000ab12 } },
            { u"!0000"_s, { 1, 0x0000ab12, 2 } },
            { u"R"_s, { 2 } },
            { u"РЕК"_s, { 1 } },
            { u"zzz"_s, {} },
            { u"   "_s, {} },
            { QString(), {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.query.toStdString());
            QList<qint64> found;
            for (const MapPoint& point : searchPoints(points, c.query))
                found.append(point.num);
            EXPECT_EQ(found, c.found);
        }
    }

} // namespace
} // namespace korvane
