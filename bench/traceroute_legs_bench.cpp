// The route map's legs during a pinch: a traceroute through 30 relays there and back over the
// same nodes, so every pair is shared and every line is drawn shifted beside its partner. Each
// camera change of the pinch (zoom and centre moving together) works every leg out again in view
// pixels with its sideways shift, as the legs layer does before drawing. Aim: under 2 ms a change.

#include "data/database/nodes_table.h"
#include "data/mesh/node_position.h"
#include "features/nodes/traceroute_page_model.h"
#include "ui/map/map_camera.h"
#include "ui/map/map_polyline.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using namespace korvane;

constexpr int traceLegsRelays = 30;

TracerouteResult traceLegsRoute(QHash<quint32, Node>& nodes)
{
    TracerouteResult trace { .id = 1, .target = 1000, .answered = true };
    QList<quint32> way { 1 };
    for (int i = 0; i < traceLegsRelays; ++i)
        way.append(100 + i);
    way.append(1000);
    for (qsizetype i = 0; i < way.size(); ++i) {
        const quint32 num = way.at(i);
        nodes.insert(num, Node(Node::Fields { .num = num,
            .shortName = u"N%1"_s.arg(i),
            .latitude = std::optional<double>(59.9 + 0.01 * double(i)),
            .longitude = std::optional<double>(30.3 + 0.013 * double(i % 5)),
            .onRadio = true }));
        trace.forward.append(TracerouteHop { num, 5.0 });
    }
    for (qsizetype i = way.size() - 1; i >= 0; --i)
        trace.back.append(TracerouteHop { way.at(i), 5.0 });
    return trace;
}

void BM_TracerouteLegsPerCameraChange(benchmark::State& state)
{
    QHash<quint32, Node> nodes;
    const TracerouteResult trace = traceLegsRoute(nodes);
    const TraceRouteMap map = TraceRouteMap::of(
        trace, nodes, PositionRules {}, QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    std::vector<std::unique_ptr<MapPolyline>> lines;
    for (const TraceRouteMap::Line& line : map.lines) {
        auto polyline = std::make_unique<MapPolyline>();
        polyline->setPoints({ GeoPoint { line.leg.a.lat, line.leg.a.lon },
            GeoPoint { line.leg.b.lat, line.leg.b.lon } });
        polyline->setOffset(line.shared ? TraceroutePageModel::sharedOffset : 0);
        polyline->setDashPattern(line.dashed ? QList<double> { 8, 6 } : QList<double> {});
        lines.push_back(std::move(polyline));
    }
    const MapCamera start(GeoPoint { 60.05, 30.33 }, 10, 0, QSizeF(1280, 546));
    int step = 0;
    for (auto _ : state) {
        // A pinch: the zoom goes from 10 to 14 and back while the fingers drift.
        const double phase = double(step % 200) / 100.0;
        const double zoom = 10 + 4 * (phase < 1 ? phase : 2 - phase);
        const MapCamera camera
            = start.zoomedAround(QPointF(640 + step % 50, 273 - step % 30), zoom);
        qsizetype points = 0;
        for (const auto& line : lines)
            points += line->screenPath(camera).size();
        benchmark::DoNotOptimize(points);
        ++step;
    }
    state.counters["lines"] = double(lines.size());
    state.counters["shared"] = double(std::count_if(
        map.lines.cbegin(), map.lines.cend(), [](const auto& line) { return line.shared; }));
}
BENCHMARK(BM_TracerouteLegsPerCameraChange)->Unit(benchmark::kMicrosecond);

} // namespace
