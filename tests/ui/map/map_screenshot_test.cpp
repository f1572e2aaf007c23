// A screenshot of a map with every kind of layer in a real X window (run under xvfb-run), kept as
// a test artefact; the pixels are checked where the layers' rules decide them.

#include "core/async/virtual_clock.h"
#include "core/geo/geodesy.h"
#include "core/tiles/tile_fetcher.h"
#include "ui/map/map_marker_layer.h"
#include "ui/map/map_tile_layer.h"
#include "ui/map/map_view.h"
#include "ui/theme/theme.h"

#include "support/http_test_server.h"
#include "support/quick_shots.h"
#include "support/test_support.h"
#include "test_tiles.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(MapScreenshotTest, MapWithMarkersAGroupLinesAndACircleUnderXvfb)
    {
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X display (run through xvfb-run)";

        test::HttpTestServer server;
        server.setHandler([](const test::HttpRequestRecord& request) {
            const auto tile = test::TestTiles::parse(request.path(), u"/osm"_s);
            if (!tile || !tile->isValid())
                return test::HttpResponse::withStatus(404);
            return test::HttpResponse::ok(
                test::TestTiles::labelledPng(*tile), { { "Cache-Control", "max-age=3600" } });
        });
        QTemporaryDir cache;
        VirtualClock clock;
        TileFetcher fetcher(cache.path(),
            TileServers { server.baseUrl(), {}, {}, {}, {}, u"Korvane-Test/1.0"_s }, clock);
        MapTileLayer::setDefaultFetcher(&fetcher);
        Theme::instance()->setDark(false);

        QQmlApplicationEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        engine.load(QUrl::fromLocalFile(QStringLiteral(KORVANE_MAP_GALLERY)));
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        ASSERT_NE(window, nullptr);
        auto* tiles = window->findChild<MapTileLayer*>(u"tiles"_s);
        auto* markers = window->findChild<MapMarkerLayer*>(u"markers"_s);
        auto* view = window->findChild<MapView*>(u"map"_s);
        ASSERT_TRUE(tiles && markers && view);

        ASSERT_TRUE(test::waitUntil(
            [&] {
                return window->isExposed() && tiles->shownTiles() > 0 && tiles->missingTiles() == 0
                    && tiles->pendingTiles() == 0 && markers->clusterCount() == 1;
            },
            test::firstFrameDeadline));
        test::waitUntil([] { return false; }, std::chrono::milliseconds(300));

        const QImage shot = window->grabWindow();
        ASSERT_FALSE(shot.isNull());
        const QString dir = QStringLiteral(KORVANE_ARTIFACT_DIR);
        QDir().mkpath(dir);
        const QString path = dir + u"/map-engine-gallery.png"_s;
        ASSERT_TRUE(shot.save(path)) << path.toStdString();

        const qreal dpr = shot.devicePixelRatio();
        auto pixel = [&](QPointF p) { return shot.pixelColor((p * dpr).toPoint()); };

        // Four markers within 45 px make one group of 4 in the primary colour; three stand alone.
        EXPECT_EQ(markers->count(), 7);
        EXPECT_EQ(markers->delegateCount(), 4);
        const QPointF group = view->project(60.0813, 30.4527);
        EXPECT_EQ(pixel(group + QPointF(0, 15)).rgb(), Theme::instance()->colors().primary.rgb());

        // The dashed ring: along it, red dashes alternate with gaps that show what is below.
        const QList<GeoPoint> ring = geoCircle(GeoPoint { 59.94, 30.31 }, 14, 128, 6371);
        int red = 0;
        int other = 0;
        for (qsizetype i = 1; i < ring.size(); ++i) {
            const QPointF from = view->project(ring[i - 1].latitude, ring[i - 1].longitude);
            const QPointF to = view->project(ring[i].latitude, ring[i].longitude);
            for (double t = 0; t < 1; t += 0.25) {
                const QColor c = pixel(from + (to - from) * t);
                (c.red() > 150 && c.green() < 90 && c.blue() < 90 ? red : other)++;
            }
        }
        EXPECT_GT(red, 128 * 4 * 0.4) << red << " red of " << red + other;
        EXPECT_GT(other, 128 * 4 * 0.15) << red << " red of " << red + other;

        // The two directions over one pair run 6 px apart: green on one side, blue on the other.
        const QPointF a = view->project(59.94, 30.31);
        const QPointF b = view->project(60.02, 30.05);
        const QPointF middle = (a + b) / 2;
        const QPointF along = (b - a) / std::hypot((b - a).x(), (b - a).y());
        const QPointF left(along.y(), -along.x());
        const QColor there = pixel(middle + left * 3);
        const QColor back = pixel(middle - left * 3);
        EXPECT_GT(there.green(), there.blue()) << there.name().toStdString();
        EXPECT_GT(back.blue(), back.green()) << back.name().toStdString();

        MapTileLayer::setDefaultFetcher(nullptr);
    }

} // namespace
} // namespace korvane
