// The map's costs: grouping 5,000 markers as on every camera change, and one frame of a
// 1280×800 map panned over a full screen of tiles with 1,000 node markers, drawn by the software
// scene graph (what a machine without a usable GPU gets). Run it under xvfb-run; without a display
// it draws offscreen. The tiles come from a disk cache filled beforehand, so no frame waits for
// the network; the markers are scattered over the area the pan covers. A frame is timed as
// QQuickWindow::grabWindow, which polishes, synchronises and renders the scene once.

#include "bench_wait.h"
#include "core/tiles/tile_cache_files.h"
#include "core/tiles/tile_disk_cache.h"
#include "core/tiles/tile_fetcher.h"
#include "ui/map/map_marker_layer.h"
#include "ui/map/map_tile_layer.h"
#include "ui/map/map_view.h"
#include "ui/map/marker_clusterer.h"
#include "ui/map/web_mercator.h"
#include "ui/theme/theme.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

using namespace korvane;

const GeoPoint home { 59.94, 30.31 };
constexpr int viewWidth = 1280;
constexpr int viewHeight = 800;
constexpr double mapZoom = 12;
// The pan goes round a circle of this radius in pixels, 16 frames a turn.
constexpr double panRadius = 300;
constexpr int framesPerTurn = 16;

// Points spread evenly over a box of view pixels around `home` at `zoom`.
QList<GeoPoint> scatter(int count, double zoom, QSizeF spread, quint32 seed)
{
    QRandomGenerator random(seed);
    const QPointF centre = WebMercator::toWorld(home) * WebMercator::worldSize(zoom);
    QList<GeoPoint> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QPointF offset((random.generateDouble() - 0.5) * spread.width(),
            (random.generateDouble() - 0.5) * spread.height());
        points.append(WebMercator::toGeo((centre + offset) / WebMercator::worldSize(zoom)));
    }
    return points;
}

// The argument is the side of the badges kept apart (the map page's 40 plus a pixel), 0 for the
// grouping by the radius alone.
void BM_ClusterFiveThousandPerCameraChange(benchmark::State& state)
{
    const double badge = static_cast<double>(state.range(0));
    // Spread over four screens at zoom 12: thousands of groups when zoomed out, few when in.
    const QList<GeoPoint> points = scatter(5000, mapZoom, QSizeF(2 * viewWidth, 2 * viewHeight), 7);
    const double zooms[] = { 9, 10.5, 12, 13.25, 15, 17 };
    size_t step = 0;
    qsizetype groups = 0;
    for (auto _ : state) {
        const double size = WebMercator::worldSize(zooms[step++ % std::size(zooms)]);
        QList<QPointF> positions;
        positions.reserve(points.size());
        for (const GeoPoint& point : points)
            positions.append(WebMercator::toWorld(point) * size);
        const QList<MarkerCluster> clusters = MarkerClusterer::cluster(positions, 45, badge);
        groups += clusters.size();
        benchmark::DoNotOptimize(clusters);
    }
    state.counters["groups"]
        = benchmark::Counter(static_cast<double>(groups), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ClusterFiveThousandPerCameraChange)
    ->ArgName("badge")
    ->Arg(0)
    ->Arg(41)
    ->Unit(benchmark::kMillisecond);

void BM_ClusterFiveThousandOnOnePoint(benchmark::State& state)
{
    const QList<QPointF> positions(5000, WebMercator::toWorld(home) * WebMercator::worldSize(12));
    for (auto _ : state) {
        const QList<MarkerCluster> clusters = MarkerClusterer::cluster(positions, 45, 41);
        benchmark::DoNotOptimize(clusters);
    }
}
BENCHMARK(BM_ClusterFiveThousandOnOnePoint)->Unit(benchmark::kMillisecond);

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    return korvane::bench::trySpinUntil(condition, std::chrono::milliseconds(timeoutMs));
}

QByteArray tilePng(TileCoord tile)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((tile.x * 67 + tile.y * 131) % 360, 40, 238));
    {
        QPainter painter(&image);
        painter.setPen(QColor(120, 120, 120));
        painter.drawRect(0, 0, 255, 255);
        painter.drawLine(0, 128, 255, 100);
        painter.drawText(8, 20, u"%1/%2/%3"_s.arg(tile.z).arg(tile.x).arg(tile.y));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A window with the map, its tiles cached on disk for every place the pan reaches, and the
// markers.
struct PanningMap {
    QTemporaryDir dir;
    std::unique_ptr<TileFetcher> fetcher;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    MapView* view = nullptr;
    MapTileLayer* tiles = nullptr;
    MapMarkerLayer* markers = nullptr;

    // `styled` draws the markers as the map page does (ring, shadow, avatar, star on favourites),
    // else as plain avatars.
    PanningMap(bool clustering, int markerCount, bool styled = false)
    {
        // Nothing listens on the discard port: every tile must come from the cache.
        const TileServers servers { u"http://127.0.0.1:9"_s, {}, {}, {}, {}, u"Korvane-Bench"_s };
        const QString root = dir.path() + u"/tiles"_s;
        {
            TileDiskCache cache(root + u"/common"_s, commonTileMaxAge);
            const QDateTime now = QDateTime::currentDateTimeUtc();
            TileCachePolicy policy;
            policy.freshUntil = now.addDays(1);
            const int z = int(mapZoom);
            const QPointF centre = WebMercator::toWorld(home) * (1 << z);
            const int reachX = int(std::ceil((viewWidth / 2.0 + panRadius) / 256)) + 1;
            const int reachY = int(std::ceil((viewHeight / 2.0 + panRadius) / 256)) + 1;
            for (int dx = -reachX; dx <= reachX; ++dx) {
                for (int dy = -reachY; dy <= reachY; ++dy) {
                    const TileCoord tile { z, int(centre.x()) + dx, int(centre.y()) + dy };
                    cache.store(servers.tileUrls(TileSource::osm, tile).constFirst(), tilePng(tile),
                        policy, now);
                }
            }
        }
        fetcher = std::make_unique<TileFetcher>(root, servers);
        MapTileLayer::setDefaultFetcher(fetcher.get());

        engine.addImportPath(u"qrc:/qt/qml"_s);
        QQmlComponent component(&engine);
        component.setData(uR"(
            import QtQuick
            import Korvane
            Window {
                width: 1280; height: 800; visible: true
                MapView {
                    objectName: "map"; anchors.fill: parent
                    latitude: 59.94; longitude: 30.31; zoom: 12
                    OsmTiles { id: osm; objectName: "tiles" }
                    MapMarkerLayer {
                        objectName: "markers"; keyRole: "num"
                        delegate: %1
                        clusterDelegate: MapCluster {}
                    }
                    OsmAttribution { tiles: osm }
                }
            })"_s.arg(styled ? u"MapNodeMarker { }"_s : uR"(Rectangle {
                            required property double num
                            required property string shortName
                            width: 40; height: 40; radius: 20; color: Theme.colors.surface
                            NodeAvatar { anchors.centerIn: parent; num: parent.num; shortName: parent.shortName; size: 36 }
                        })"_s)
                              .toUtf8(),
            QUrl(u"qrc:/map_bench.qml"_s));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window)
            return;
        view = window->findChild<MapView*>(u"map"_s);
        tiles = window->findChild<MapTileLayer*>(u"tiles"_s);
        markers = window->findChild<MapMarkerLayer*>(u"markers"_s);

        QVariantList model;
        const QList<GeoPoint> points = scatter(markerCount, mapZoom,
            QSizeF(viewWidth + 2 * panRadius, viewHeight + 2 * panRadius), 11);
        for (qsizetype i = 0; i < points.size(); ++i) {
            // The page's marker rows: every fifth favourite, every third stale.
            const bool favourite = i % 5 == 0;
            model.append(QVariantMap { { u"num"_s, double(0x10000 + i * 7919) },
                { u"shortName"_s, u"N%1"_s.arg(i) }, { u"shortLabel"_s, u"N%1"_s.arg(i) },
                { u"latitude"_s, points[i].latitude }, { u"longitude"_s, points[i].longitude },
                { u"tooltip"_s, u"Нода %1"_s.arg(i) },
                { u"ringColor"_s, favourite ? QColor(0xFF, 0xC1, 0x07) : QColor(Qt::white) },
                { u"ringWidth"_s, favourite ? 3 : 2 }, { u"avatarSize"_s, favourite ? 34 : 36 },
                { u"markerOpacity"_s, i % 3 == 0 ? 0.5 : 1.0 }, { u"favorite"_s, favourite },
                { u"highlighted"_s, false } });
        }
        markers->setClustering(clustering);
        markers->setModel(model);
    }

    ~PanningMap()
    {
        window.reset();
        MapTileLayer::setDefaultFetcher(nullptr);
    }

    // The pan's position for a frame.
    static QPointF offset(int frame)
    {
        const double angle = 2 * std::numbers::pi * (frame % framesPerTurn) / framesPerTurn;
        return { panRadius * std::cos(angle), panRadius * std::sin(angle) };
    }

    void moveTo(int frame)
    {
        const QPointF delta = offset(frame) - offset(frame - 1);
        view->panBy(delta.x(), delta.y());
    }

    // Goes round once, waiting at each stop until every tile is in place.
    bool warmUp()
    {
        for (int frame = 1; frame <= framesPerTurn; ++frame) {
            moveTo(frame);
            if (!waitFor([&] {
                    window->grabWindow();
                    return tiles->shownTiles() > 0 && tiles->missingTiles() == 0;
                }))
                return false;
        }
        return true;
    }
};

// A frame as the window draws it on screen: the pan, then polish, synchronisation, rendering and
// the copy to the X server, timed from the pan to the frame's swap.
void BM_PanFrameWithTilesAndMarkers(benchmark::State& state)
{
    PanningMap map(state.range(0) != 0, int(state.range(1)), state.range(2) != 0);
    if (!map.window || !map.warmUp()) {
        state.SkipWithError("the map did not come up with all its tiles");
        return;
    }
    int swapped = 0;
    QObject::connect(map.window.get(), &QQuickWindow::frameSwapped, [&] { ++swapped; });
    int frame = 0;
    double shownMarkers = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const int before = swapped;
        map.moveTo(++frame);
        map.window->update();
        if (!waitFor([&] { return swapped > before; }, 5000)) {
            state.SkipWithError("no frame came");
            return;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        shownMarkers += map.markers->delegateCount();
    }
    state.counters["delegates"]
        = benchmark::Counter(shownMarkers, benchmark::Counter::kAvgIterations);
    state.counters["tiles"] = map.tiles->shownTiles();
    const bool software
        = map.window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    state.SetLabel(QGuiApplication::platformName().toStdString()
        + (software ? ", software scene graph" : ", hardware scene graph"));
}
BENCHMARK(BM_PanFrameWithTilesAndMarkers)
    ->ArgNames({ "grouping", "markers", "styled" })
    ->Args({ 1, 1000, 0 })
    ->Args({ 0, 1000, 0 })
    ->Args({ 1, 0, 0 })
    ->Args({ 1, 1000, 1 })
    ->Args({ 0, 1000, 1 })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same frame drawn into an image by QQuickWindow::grabWindow, without the copy to the screen.
void BM_PanFrameGrabbed(benchmark::State& state)
{
    PanningMap map(state.range(0) != 0, 1000);
    if (!map.window || !map.warmUp()) {
        state.SkipWithError("the map did not come up with all its tiles");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        map.moveTo(++frame);
        const QImage image = map.window->grabWindow();
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_PanFrameGrabbed)->ArgName("grouping")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
