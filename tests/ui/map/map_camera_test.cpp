#include "ui/map/map_camera.h"
#include "ui/map/web_mercator.h"

#include <QRectF>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace korvane {
namespace {

    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const QSizeF view(800, 600);

    std::string text(GeoPoint p)
    {
        return "(" + std::to_string(p.latitude) + ", " + std::to_string(p.longitude) + ")";
    }

    void expectNear(GeoPoint actual, GeoPoint expected, double tolerance = 1e-9)
    {
        EXPECT_NEAR(actual.latitude, expected.latitude, tolerance) << text(actual);
        EXPECT_NEAR(actual.longitude, expected.longitude, tolerance) << text(actual);
    }

    void expectNear(QPointF actual, QPointF expected, double tolerance = 1e-6)
    {
        EXPECT_NEAR(actual.x(), expected.x(), tolerance);
        EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    }

    TEST(WebMercator, KnownPointsAndClamping)
    {
        const std::array<std::pair<GeoPoint, QPointF>, 7> cases { {
            { { 0, 0 }, { 0.5, 0.5 } },
            { { 0, -180 }, { 0, 0.5 } },
            { { 0, 90 }, { 0.75, 0.5 } },
            { { WebMercator::maxLatitude, -180 }, { 0, 0 } },
            { { -WebMercator::maxLatitude, 180 }, { 1, 1 } },
            // Beyond the square: onto its edge, never to infinity.
            { { 90, 0 }, { 0.5, 0 } },
            { { -90, 0 }, { 0.5, 1 } },
        } };
        for (const auto& [point, world] : cases) {
            SCOPED_TRACE(text(point));
            expectNear(WebMercator::toWorld(point), world, 1e-12);
        }
        EXPECT_DOUBLE_EQ(WebMercator::worldSize(0), 256);
        EXPECT_DOUBLE_EQ(WebMercator::worldSize(3), 2048);
        EXPECT_DOUBLE_EQ(WebMercator::wrapLongitude(180), -180);
        EXPECT_DOUBLE_EQ(WebMercator::wrapLongitude(540), -180);
        EXPECT_DOUBLE_EQ(WebMercator::wrapLongitude(-190), 170);
        EXPECT_DOUBLE_EQ(WebMercator::wrapLongitude(359.5), -0.5);
        EXPECT_FALSE(WebMercator::isValid({ nan, 0 }));
        EXPECT_FALSE(WebMercator::isValid({ 0, inf }));
        EXPECT_FALSE(WebMercator::isValid({ 90.5, 0 }));
        EXPECT_TRUE(WebMercator::isValid({ -90, 720 }));
    }

    TEST(MapCamera, ProjectionRoundTrips)
    {
        const std::array<GeoPoint, 7> points { {
            { 0, 0 },
            { 59.94, 30.31 },
            { -33.8688, 151.2093 },
            { 85.05, 179.9999 },
            { -85.05, -180 },
            { 0.000001, -0.000001 },
            { 64.5, -21.9 },
        } };
        const std::array<std::tuple<GeoPoint, double, double>, 5> cameras { {
            { { 59.94, 30.31 }, 9, 0 },
            { { 0, 0 }, 1, 0 },
            { { -33.87, 151.21 }, 19.5, 0 },
            { { 10, 170 }, 4, 37 },
            { { 70, -20 }, 21, 270 },
        } };
        for (const auto& [centre, zoom, rotation] : cameras) {
            const MapCamera camera(centre, zoom, rotation, view);
            SCOPED_TRACE("camera " + text(centre) + " z" + std::to_string(zoom) + " r"
                + std::to_string(rotation));
            expectNear(camera.project(centre), camera.viewCentre());
            for (const GeoPoint& point : points) {
                SCOPED_TRACE(text(point));
                expectNear(camera.unproject(camera.project(point)), point, 1e-7);
            }
            // Positions go back where they were while the world is wider than the view (at zoom 1
            // the view's edges show the next copy of the world, or beyond its poles).
            if (zoom < 4)
                continue;
            for (const QPointF& position : { QPointF(0, 0), QPointF(799, 13), QPointF(400.5, 599) })
                expectNear(camera.project(camera.unproject(position)), position, 1e-5);
        }
    }

    TEST(MapCamera, ScaleRotationAndTheNearestCopyOfTheWorld)
    {
        // One tile east of the centre at zoom 3 is 256 pixels right; turned 90° it is below.
        const double tileDegrees = 360.0 / 8;
        const MapCamera flat(GeoPoint { 0, 0 }, 3, 0, view);
        expectNear(flat.project({ 0, tileDegrees }), QPointF(400 + 256, 300));
        const MapCamera turned = flat.withRotation(90);
        expectNear(turned.project({ 0, tileDegrees }), QPointF(400, 300 + 256));
        EXPECT_DOUBLE_EQ(flat.withRotation(-90).rotation(), 270);
        EXPECT_DOUBLE_EQ(flat.withRotation(720).rotation(), 0);

        // Across the antimeridian the point shows just east of the centre, not a world away.
        const MapCamera dateLine(GeoPoint { 0, 179 }, 6, 0, view);
        const double pixelsPerDegree = WebMercator::worldSize(6) / 360;
        expectNear(dateLine.project({ 0, -179 }), QPointF(400 + 2 * pixelsPerDegree, 300), 1e-6);
        expectNear(dateLine.project({ 0, 177 }), QPointF(400 - 2 * pixelsPerDegree, 300), 1e-6);
        // Panning over it wraps the centre's longitude.
        const MapCamera across = dateLine.pannedBy(QPointF(-3 * pixelsPerDegree, 0));
        EXPECT_NEAR(across.centre().longitude, -178, 1e-9);
    }

    TEST(MapCamera, GesturesKeepTheirPointInPlace)
    {
        const MapCamera camera(GeoPoint { 59.94, 30.31 }, 12, 30, view);
        const QPointF pointer(620, 140);
        const GeoPoint under = camera.unproject(pointer);

        // A drag carries the point under the pointer along with it.
        expectNear(camera.pannedBy(QPointF(35, -80)).project(under), pointer + QPointF(35, -80));
        for (double zoom : { 3.0, 12.75, 20.0 }) {
            SCOPED_TRACE(zoom);
            const MapCamera zoomed = camera.zoomedAround(pointer, zoom);
            EXPECT_DOUBLE_EQ(zoomed.zoom(), zoom);
            expectNear(zoomed.project(under), pointer, 1e-5);
        }
        const MapCamera rotated = camera.rotatedAround(pointer, 300);
        EXPECT_DOUBLE_EQ(rotated.rotation(), 300);
        expectNear(rotated.project(under), pointer, 1e-5);

        // Values that are not numbers change nothing.
        EXPECT_EQ(camera.withZoom(nan), camera);
        EXPECT_EQ(camera.withRotation(inf), camera);
        EXPECT_EQ(camera.withCentre({ nan, 10 }), camera);
        EXPECT_EQ(camera.zoomedAround(pointer, nan), camera);
        // The centre stays inside the square however far the map is dragged north.
        EXPECT_NEAR(
            camera.pannedBy(QPointF(0, 1e9)).centre().latitude, WebMercator::maxLatitude, 1e-9);
    }

    struct FitCase {
        const char* name;
        QList<GeoPoint> points;
        double padding;
        double rotation;
        double maxZoom;
        GeoPoint centre;
        double zoom;
    };

    TEST(MapCamera, FitsPointsInsideThePaddedView)
    {
        const QSizeF square(512, 512);
        // 20° of longitude across 512 pixels: 512 / (20 / 360 · 256) = 36 = 2^zoom.
        const double twentyDegrees = std::log2(36.0);
        const std::array<FitCase, 8> cases { {
            { "two points on the equator", { { 0, -10 }, { 0, 10 } }, 0, 0, 20, { 0, 0 },
                twentyDegrees },
            { "padding shrinks the room", { { 0, -10 }, { 0, 10 } }, 128, 0, 20, { 0, 0 },
                std::log2(18.0) },
            { "across the antimeridian the short way", { { 0, 170 }, { 0, -170 } }, 0, 0, 20,
                { 0, -180 }, twentyDegrees },
            { "three points round the antimeridian", { { 0, 175 }, { 0, -175 }, { 0, 179 } }, 0, 0,
                20, { 0, -180 }, std::log2(36.0 * 2) },
            { "poles are clamped onto the square", { { 90, 0 }, { -90, 0 } }, 0, 0, 20, { 0, 0 },
                1 },
            { "one point goes to the deepest zoom allowed", { { 59.94, 30.31 } }, 48, 0, 15,
                { 59.94, 30.31 }, 15 },
            { "the zoom cap holds", { { 59.94, 30.31 }, { 59.9401, 30.3101 } }, 0, 0, 17,
                { 59.94005, 30.31005 }, 17 },
            { "a quarter turn swaps width and height", { { 0, -10 }, { 0, 10 } }, 0, 90, 20,
                { 0, 0 }, twentyDegrees },
        } };
        for (const FitCase& c : cases) {
            SCOPED_TRACE(c.name);
            const auto camera = MapCamera::fitting(c.points, square,
                QMarginsF(c.padding, c.padding, c.padding, c.padding), c.rotation, 1, c.maxZoom);
            ASSERT_TRUE(camera.has_value());
            EXPECT_NEAR(camera->zoom(), c.zoom, 1e-6);
            expectNear(camera->centre(), c.centre, 1e-4);
            EXPECT_DOUBLE_EQ(camera->rotation(), c.rotation);
            const QRectF room = QRectF(QPointF(0, 0), square)
                                    .adjusted(c.padding, c.padding, -c.padding, -c.padding)
                                    .adjusted(-1e-6, -1e-6, 1e-6, 1e-6);
            for (const GeoPoint& point : c.points) {
                const QPointF at = camera->project(point);
                EXPECT_TRUE(room.contains(at)) << text(point) << " at " << at.x() << ", " << at.y();
            }
        }
    }

    TEST(MapCamera, FitSkipsUnusablePoints)
    {
        EXPECT_FALSE(MapCamera::fitting({}, view, {}, 0, 1, 20).has_value());
        EXPECT_FALSE(
            MapCamera::fitting({ { nan, 1 }, { 1, inf } }, view, {}, 0, 1, 20).has_value());
        const auto camera
            = MapCamera::fitting({ { nan, 1 }, { 10, 20 }, { 95, 0 } }, view, {}, 0, 1, 14);
        ASSERT_TRUE(camera.has_value());
        expectNear(camera->centre(), { 10, 20 }, 1e-9);
        EXPECT_DOUBLE_EQ(camera->zoom(), 14);
        // A padding larger than the view still gives a camera, at the shallowest zoom.
        const auto cramped = MapCamera::fitting(
            { { 0, -10 }, { 0, 10 } }, view, QMarginsF(500, 500, 500, 500), 0, 2, 20);
        ASSERT_TRUE(cramped.has_value());
        EXPECT_DOUBLE_EQ(cramped->zoom(), 2);
    }

} // namespace
} // namespace korvane
