// A frame of the far-node area picker while its map is dragged: the map panned by a step, the
// picker following the camera (the 100 km circle re-centred, the card's text rewritten), then
// polish, synchronisation, rendering and the swap, drawn by the software scene graph. Run it under
// xvfb-run; without a display it draws offscreen. The tiles come from a disk cache filled
// beforehand (zoom 7 around the picker's start point), so no frame waits for the network.
#include "bench_container.h"
#include "bench_frames.h"
#include "bench_wait.h"
#include "core/tiles/tile_cache_files.h"
#include "core/tiles/tile_disk_cache.h"
#include "core/tiles/tile_fetcher.h"
#include "ui/map/map_tile_layer.h"
#include "ui/map/map_view.h"
#include "ui/map/web_mercator.h"
#include "ui/theme/theme.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

using namespace korvane;

constexpr int areaBenchZoom = 7;
// The drag goes round a circle of this radius in pixels, 16 frames a turn.
constexpr double areaDragRadius = 200;
constexpr int areaFramesPerTurn = 16;

QByteArray areaTileBody(TileCoord tile)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((tile.x * 53 + tile.y * 97) % 360, 30, 240));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct DraggedPicker {
    bench::BenchContainer screens;
    std::unique_ptr<TileFetcher> fetcher;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    MapView* map = nullptr;
    MapTileLayer* tiles = nullptr;
    int swapped = 0;

    DraggedPicker()
    {
        // Nothing listens on the discard port: every tile must come from the cache.
        const TileServers servers { u"http://127.0.0.1:9"_s, {}, {}, {}, {}, u"Korvane-Bench"_s };
        const QString root = screens.dir.path() + u"/tiles"_s;
        {
            TileDiskCache cache(root + u"/common"_s, commonTileMaxAge);
            const QDateTime now = QDateTime::currentDateTimeUtc();
            TileCachePolicy policy;
            policy.freshUntil = now.addDays(1);
            const QPointF centre = WebMercator::toWorld({ 59.94, 30.31 }) * (1 << areaBenchZoom);
            for (int dx = -5; dx <= 5; ++dx) {
                for (int dy = -4; dy <= 4; ++dy) {
                    const TileCoord tile { areaBenchZoom, int(centre.x()) + dx,
                        int(centre.y()) + dy };
                    cache.store(servers.tileUrls(TileSource::osm, tile).constFirst(),
                        areaTileBody(tile), policy, now);
                }
            }
        }
        fetcher = std::make_unique<TileFetcher>(root, servers);
        MapTileLayer::setDefaultFetcher(fetcher.get());
        Theme::instance();
        engine.addImportPath(u"qrc:/qt/qml"_s);
        screens.container.attachTo(engine);
        QQmlComponent component(&engine);
        component.setData(uR"(
            import QtQuick
            import Korvane
            Window {
                width: 1280; height: 800; visible: true
                AreaPickerPage { anchors.fill: parent }
            })"_s.toUtf8(),
            QUrl(u"qrc:/area_picker_bench.qml"_s));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window) {
            qWarning("%s", qPrintable(component.errorString()));
            return;
        }
        map = window->findChild<MapView*>(u"areaMap"_s);
        if (map)
            tiles = map->findChild<MapTileLayer*>();
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, [this] { ++swapped; });
    }

    ~DraggedPicker()
    {
        window.reset();
        MapTileLayer::setDefaultFetcher(nullptr);
    }

    static QPointF offset(int frame)
    {
        const double angle = 2 * std::numbers::pi * (frame % areaFramesPerTurn) / areaFramesPerTurn;
        return { areaDragRadius * std::cos(angle), areaDragRadius * std::sin(angle) };
    }

    void dragTo(int frame)
    {
        const QPointF delta = offset(frame) - offset(frame - 1);
        map->panBy(delta.x(), delta.y());
    }

    // Up at zoom 7 with the start point's tiles, then once round with every tile in place.
    bool warmUp()
    {
        if (!map || !tiles
            || !bench::trySpinUntil([&] { return map->isReady() && map->zoom() == areaBenchZoom; },
                std::chrono::seconds(20)))
            return false;
        for (int frame = 1; frame <= areaFramesPerTurn; ++frame) {
            dragTo(frame);
            if (!bench::trySpinUntil(
                    [&] {
                        window->grabWindow();
                        return tiles->shownTiles() > 0 && tiles->missingTiles() == 0;
                    },
                    std::chrono::seconds(20)))
                return false;
        }
        return true;
    }
};

void BM_AreaPickerDragFrame(benchmark::State& state)
{
    DraggedPicker picker;
    if (!picker.window || !picker.warmUp()) {
        state.SkipWithError("the picker did not come up with all its tiles");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        picker.dragTo(++frame);
        if (!bench::drawFrame(*picker.window, picker.swapped)) {
            state.SkipWithError("no frame came");
            return;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["tiles"] = picker.tiles->shownTiles();
    state.SetLabel(bench::sceneGraphLabel(*picker.window));
}
BENCHMARK(BM_AreaPickerDragFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
