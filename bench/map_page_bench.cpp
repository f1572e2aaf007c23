// The map page's model over 5,000 points: one node changing (the keyed marker rows alone, and up
// to the next drawn frame of the marker layer with grouping on), a search keystroke, and the
// overlap test of a tap. The points come straight into mapPointsProvider of a container whose
// settings providers are fixed, so no database is involved. Run it under xvfb-run for the frame
// figure; without a display it draws offscreen.

#include "bench_wait.h"

#include "app/node_providers.h"
#include "app/preference_providers.h"
#include "app/provider_container.h"
#include "features/map/map_page_model.h"
#include "ui/map/map_marker_layer.h"
#include "ui/map/map_view.h"
#include "ui/theme/theme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace korvane;

constexpr int mapPageBenchPoints = 5000;

QList<MapPoint> mapPageBenchScatter(int count)
{
    QRandomGenerator random(23);
    QList<MapPoint> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i) {
        const qint64 num = 0x10000 + qint64(i) * 7919;
        points.append(MapPoint { .num = num,
            .lat = 59.5 + random.generateDouble(),
            .lon = 29.8 + random.generateDouble(),
            .shortLabel = u"N%1"_s.arg(i % 1000),
            .longLabel = u"Нода номер %1"_s.arg(i),
            .isFavorite = i % 50 == 0,
            .isStale = i % 3 == 0 });
    }
    return points;
}

// A container with fixed map settings and the points set by hand, the page's model, and a
// window with the map and its markers drawn by the page's own marker.
struct MapPageBench {
    ProviderContainer container;
    std::unique_ptr<MapPageModel> model;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    MapView* view = nullptr;
    MapMarkerLayer* layer = nullptr;
    QList<MapPoint> points = mapPageBenchScatter(mapPageBenchPoints);

    MapPageBench()
    {
        Theme::instance();
        container.overrideValue(mapPointsProvider, QList<MapPoint>());
        container.overrideValue(nodeAreaProvider, std::optional<NodeArea>());
        container.overrideValue(mapClusterProvider, true);
        container.overrideValue(mapRotateProvider, false);
        container.set(mapPointsProvider, points);
        model = std::make_unique<MapPageModel>(container);

        engine.addImportPath(u"qrc:/qt/qml"_s);
        QQmlComponent component(&engine);
        component.setData(uR"(
            import QtQuick
            import Korvane
            Window {
                width: 1280; height: 800; visible: true
                MapView {
                    objectName: "map"; anchors.fill: parent
                    latitude: 60; longitude: 30.3; zoom: 9
                    MapMarkerLayer {
                        objectName: "markers"; keyRole: "num"
                        delegate: MapNodeMarker { }
                        clusterDelegate: MapCluster { }
                    }
                }
            })"_s.toUtf8(),
            QUrl(u"qrc:/map_page_bench.qml"_s));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window)
            return;
        view = window->findChild<MapView*>(u"map"_s);
        layer = window->findChild<MapMarkerLayer*>(u"markers"_s);
        model->setMap(view);
        layer->setModel(QVariant::fromValue(static_cast<QObject*>(model->markers())));
        // Shown, laid out, and every delegate of the view made (they come over several frames).
        int delegates = -1;
        if (!bench::trySpinUntil([&] {
                window->grabWindow();
                const bool settled = window->isExposed() && view->isReady()
                    && layer->count() == mapPageBenchPoints && layer->delegateCount() > 0
                    && layer->delegateCount() == delegates;
                delegates = layer->delegateCount();
                return settled;
            }))
            window.reset();
    }

    // The points with node `i` moved a little.
    void moveOne(int i)
    {
        MapPoint& point = points[i % points.size()];
        point.lat += (i % 2 == 0 ? 1e-4 : -1e-4);
        container.set(mapPointsProvider, points);
    }
};

void BM_MapPageOneNodeChangesRows(benchmark::State& state)
{
    MapPageBench bench;
    int i = 0;
    for (auto _ : state)
        bench.moveOne(i++);
}
BENCHMARK(BM_MapPageOneNodeChangesRows)->Unit(benchmark::kMillisecond);

// The same change up to the next frame: the marker layer reads the changed row again, groups
// the markers and places the delegates, then the scene is drawn.
void BM_MapPageOneNodeChangesFrame(benchmark::State& state)
{
    MapPageBench bench;
    if (!bench.window) {
        state.SkipWithError("no window");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        bench.moveOne(i++);
        const QImage frame = bench.window->grabWindow();
        benchmark::DoNotOptimize(frame);
    }
    state.counters["groups"] = bench.layer->clusterCount();
    state.counters["delegates"] = bench.layer->delegateCount();
}
BENCHMARK(BM_MapPageOneNodeChangesFrame)->Unit(benchmark::kMillisecond);

// A frame with nothing changed, for comparison with the one above.
void BM_MapPageIdleFrame(benchmark::State& state)
{
    MapPageBench bench;
    if (!bench.window) {
        state.SkipWithError("no window");
        return;
    }
    for (auto _ : state) {
        bench.view->update();
        const QImage frame = bench.window->grabWindow();
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_MapPageIdleFrame)->Unit(benchmark::kMillisecond);

void BM_MapPageSearchKeystroke(benchmark::State& state)
{
    MapPageBench bench;
    const QString typed = u"нода номер 49"_s;
    int i = 0;
    for (auto _ : state) {
        bench.model->setSearchQuery(typed.left(1 + i++ % typed.size()));
        benchmark::DoNotOptimize(bench.model->searchResults()->rowCount());
    }
}
BENCHMARK(BM_MapPageSearchKeystroke)->Unit(benchmark::kMicrosecond);

void BM_MapPageTapOverlapTest(benchmark::State& state)
{
    MapPageBench bench;
    if (!bench.view) {
        state.SkipWithError("no window");
        return;
    }
    int i = 0;
    for (auto _ : state)
        bench.model->tap(double(bench.points.at(i++ % bench.points.size()).num));
    state.counters["rows"] = bench.model->overlapRows()->rowCount();
}
BENCHMARK(BM_MapPageTapOverlapTest)->Unit(benchmark::kMicrosecond);

} // namespace
