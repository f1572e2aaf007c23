// The node list and the map filter, sort and place every node again on each change of the nodes
// table. Over 5,000 nodes with an area and 50 jamming zone boxes, NodeFilter::apply and mapPoints
// should each stay well under 5 ms. Every tenth node lies in a zone with a remembered good point,
// a quarter are mirror nodes with corrected points, some have no position at all.

#include "data/database/nodes_table.h"
#include "data/mesh/jammer_zones.h"
#include "data/mesh/map_point.h"
#include "data/mesh/node_filter.h"

#include <QDateTime>
#include <QList>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace korvane;

namespace {

const QDateTime benchNow { QDate(2026, 1, 1), QTime(12, 0), Qt::UTC };

JammerZones fiftyZones()
{
    QList<JammerZones::Box> boxes;
    // A row of 1° by 1° boxes south of the area, the last one holding the jammed nodes.
    for (int i = 0; i < 50; ++i)
        boxes.append({ 40.0 + i * 0.2, 40.5 + i * 0.2, 20.0 + i, 21.0 + i });
    return { boxes, 0.5, 0.5, true };
}

QList<Node> meshOf(int count)
{
    QRandomGenerator random(2026);
    QList<Node> nodes;
    nodes.reserve(count);
    for (int i = 0; i < count; ++i) {
        Node::Fields f;
        f.num = 0x10000000 + i;
        if (i % 7 != 0)
            f.longName = u"Узел номер %1"_s.arg(i);
        f.shortName = i % 5 == 0 ? QString() : u"N%1"_s.arg(i % 1000);
        f.role = i % 13;
        f.lastHeard = benchNow.addSecs(-qint64(random.bounded(3 * 86400)));
        f.snr = i % 9 == 0 ? std::nullopt : std::optional<double>(random.bounded(30.0) - 20);
        f.hopsAway = i % 6 == 0 ? std::nullopt : std::optional<qint64>(random.bounded(7));
        f.isFavorite = i % 50 == 0;
        f.onRadio = i % 4 != 0;
        f.onMirror = i % 3 == 0;
        f.publicKey = i % 2 == 0 ? std::optional<QByteArray>(QByteArray(32, 'k')) : std::nullopt;
        if (i % 11 != 0) {
            // Scattered over about 4° around the area's centre.
            f.latitude = 55.75 + random.bounded(4.0) - 2;
            f.longitude = 37.62 + random.bounded(4.0) - 2;
        }
        if (i % 10 == 3) {
            // Jammed into the last zone box, with a remembered point outside it.
            f.latitude = 50.0;
            f.longitude = 70.5;
            f.radioGoodLat = 55.7;
            f.radioGoodLon = 37.6;
            f.radioGoodAt = benchNow.addSecs(-86400);
        }
        if (i % 4 == 0) {
            f.mirrorLat = 55.75 + random.bounded(2.0) - 1;
            f.mirrorLon = 37.62 + random.bounded(2.0) - 1;
            f.mirrorCorrected = i % 8 == 0;
        }
        nodes.append(Node(std::move(f)));
    }
    return nodes;
}

void BM_ApplyWithAreaAndZones(benchmark::State& state)
{
    const QList<Node> nodes = meshOf(int(state.range(0)));
    const JammerZones zones = fiftyZones();
    const NodeArea area { { 55.75, 37.62 }, 150 };
    const NodeFilter filter = NodeFilter().copyWith(
        { .onlineHours = 48, .sort = static_cast<NodeSort>(state.range(1)) });
    qsizetype kept = 0;
    for (auto _ : state) {
        const QList<Node> listed = filter.apply(nodes, area, true, 0x10000001, zones, benchNow);
        kept = listed.size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["kept"] = double(kept);
}
BENCHMARK(BM_ApplyWithAreaAndZones)
    ->ArgNames({ "nodes", "sort" })
    ->Args({ 5000, int(NodeSort::lastHeard) })
    ->Args({ 5000, int(NodeSort::name) })
    ->Args({ 5000, int(NodeSort::snr) })
    ->Args({ 5000, int(NodeSort::hops) })
    ->Unit(benchmark::kMillisecond);

void BM_ApplySearching(benchmark::State& state)
{
    const QList<Node> nodes = meshOf(5000);
    const JammerZones zones = fiftyZones();
    const NodeFilter filter = NodeFilter().copyWith(
        { .query = u"номер 1"_s, .onlineHours = std::optional<int>(), .sort = NodeSort::name });
    for (auto _ : state)
        benchmark::DoNotOptimize(filter.apply(
            nodes, NodeArea { { 55.75, 37.62 }, 150 }, true, std::nullopt, zones, benchNow));
}
BENCHMARK(BM_ApplySearching)->Unit(benchmark::kMillisecond);

void BM_MapPoints(benchmark::State& state)
{
    const QList<Node> nodes = meshOf(int(state.range(0)));
    const JammerZones zones = fiftyZones();
    qsizetype drawn = 0;
    for (auto _ : state) {
        const QList<MapPoint> points = mapPoints(nodes, true, 0x10000001, zones, benchNow);
        drawn = points.size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = double(drawn);
}
BENCHMARK(BM_MapPoints)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
