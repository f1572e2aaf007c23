#include "ui/map/polyline_geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace korvane {
namespace {

    void expectPoints(const QList<QPointF>& actual, const QList<QPointF>& expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (qsizetype i = 0; i < actual.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(actual[i].x(), expected[i].x(), 1e-9);
            EXPECT_NEAR(actual[i].y(), expected[i].y(), 1e-9);
        }
    }

    struct OffsetCase {
        const char* name;
        QList<QPointF> line;
        double offset;
        QList<QPointF> moved;
    };

    TEST(PolylineGeometry, OffsetMovesLeftOfTheDirectionOfTravel)
    {
        const std::array<OffsetCase, 6> cases { {
            // Travelling right on screen (y grows downwards), left is up.
            { "eastward", { { 0, 0 }, { 100, 0 } }, 3, { { 0, -3 }, { 100, -3 } } },
            { "the way back goes the other side", { { 100, 0 }, { 0, 0 } }, 3,
                { { 100, 3 }, { 0, 3 } } },
            { "downward", { { 0, 0 }, { 0, 50 } }, 3, { { 3, 0 }, { 3, 50 } } },
            { "a right angle is mitred", { { 0, 0 }, { 100, 0 }, { 100, 100 } }, 3,
                { { 0, -3 }, { 103, -3 }, { 103, 100 } } },
            { "zero length legs are not moved", { { 5, 5 }, { 5, 5 } }, 3, { { 5, 5 }, { 5, 5 } } },
            { "no offset", { { 0, 0 }, { 7, 9 } }, 0, { { 0, 0 }, { 7, 9 } } },
        } };
        for (const OffsetCase& c : cases) {
            SCOPED_TRACE(c.name);
            expectPoints(PolylineGeometry::offset(c.line, c.offset), c.moved);
        }
        // The two directions over one pair end up twice the offset apart.
        const auto there = PolylineGeometry::offset({ { 10, 10 }, { 70, 90 } }, 3);
        const auto back = PolylineGeometry::offset({ { 70, 90 }, { 10, 10 } }, 3);
        EXPECT_NEAR(std::hypot(there[0].x() - back[1].x(), there[0].y() - back[1].y()), 6, 1e-9);
        // A hairpin is pushed out no further than four times the offset.
        const auto hairpin = PolylineGeometry::offset({ { 0, 0 }, { 100, 0 }, { 0, 1 } }, 3);
        EXPECT_LE(std::hypot(hairpin[1].x() - 100, hairpin[1].y()), 12 + 1e-9);
    }

    TEST(PolylineGeometry, DashesStretchToFitTheLine)
    {
        const QList<double> pattern { 12, 8 };
        struct Case {
            double length;
            bool closed;
            double stretch;
        };
        const std::array<Case, 6> cases { {
            { 20 * 10, true, 1 }, // exactly ten patterns round a ring
            { 210, true, 210.0 / 200 }, // ten patterns stretched a little
            { 20 * 10 + 12, false, 1 }, // ten patterns and a closing dash
            { 230, false, 230.0 / 212 },
            { 15, false, 1 }, // shorter than one pattern: as it is
            { 0, true, 1 },
        } };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.length);
            const double stretch = PolylineGeometry::dashStretch(c.length, pattern, c.closed);
            EXPECT_NEAR(stretch, c.stretch, 1e-12);
            EXPECT_GE(stretch, 1);
        }
        EXPECT_EQ(PolylineGeometry::dashStretch(100, {}, false), 1);
    }

    TEST(PolylineGeometry, ClippingKeepsTheDashPhase)
    {
        const QRectF box(0, 0, 100, 100);
        // In, out, and back in: two runs, the second starting 250 pixels along the line.
        const QList<QPointF> line { { 50, 50 }, { 150, 50 }, { 150, 150 }, { 50, 150 },
            { 50, 60 } };
        const auto runs = PolylineGeometry::clip(line, box);
        ASSERT_EQ(runs.size(), 2);
        expectPoints(runs[0].points, { { 50, 50 }, { 100, 50 } });
        EXPECT_DOUBLE_EQ(runs[0].startLength, 0);
        expectPoints(runs[1].points, { { 50, 100 }, { 50, 60 } });
        EXPECT_DOUBLE_EQ(runs[1].startLength, 100 + 100 + 100 + 50);
        // A line passing far outside has nothing to draw, however long it is.
        EXPECT_TRUE(PolylineGeometry::clip({ { -1e9, -50 }, { 1e9, -50 } }, box).isEmpty());
        const auto through = PolylineGeometry::clip({ { -1e9, 50 }, { 1e9, 50 } }, box);
        ASSERT_EQ(through.size(), 1);
        expectPoints(through[0].points, { { 0, 50 }, { 100, 50 } });
        EXPECT_DOUBLE_EQ(through[0].startLength, 1e9);
    }

    TEST(PolylineGeometry, PolygonsAreCutToTheView)
    {
        const QRectF box(0, 0, 100, 100);
        // A huge polygon round the view leaves the view itself.
        const auto around = PolylineGeometry::clipPolygon(
            { { -1e7, -1e7 }, { 1e7, -1e7 }, { 1e7, 1e7 }, { -1e7, 1e7 }, { -1e7, -1e7 } }, box);
        EXPECT_EQ(PolylineGeometry::bounds(around), box);
        EXPECT_TRUE(PolylineGeometry::clipPolygon({ { 200, 200 }, { 300, 200 }, { 250, 300 } }, box)
                        .isEmpty());
        const auto half
            = PolylineGeometry::clipPolygon({ { 50, -50 }, { 150, 50 }, { 50, 150 } }, box);
        EXPECT_EQ(PolylineGeometry::bounds(half), QRectF(QPointF(50, 0), QPointF(100, 100)));
    }

} // namespace
} // namespace korvane
