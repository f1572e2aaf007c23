// The node list page's model over 5,000 nodes: one node changing in the node stream, from the
// provider to the list model's keyed diff (aim: under 5 ms), and one search keystroke, from the
// filter's new text to the list model (aim: under 16 ms). Every node is heard within the default
// filter's day; names, roles, signals and keys vary so that every row has its line and chips.

#include "app/node_providers.h"
#include "bench_container.h"
#include "features/nodes/node_list_model.h"

#include <QDateTime>
#include <QList>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace korvane;
using bench::runUntil;

namespace {

QList<Node> nodeListMesh(const QDateTime& now, int count)
{
    QRandomGenerator random(62);
    QList<Node> nodes;
    nodes.reserve(count);
    for (int i = 0; i < count; ++i) {
        Node::Fields f;
        f.num = 0x20000000 + i;
        f.longName = u"Узел номер %1"_s.arg(i);
        f.shortName = u"N%1"_s.arg(i % 1000);
        f.role = i % 13;
        f.hwModel = i % 50;
        f.firmwareVersion = u"2.6.%1.abcdef"_s.arg(i % 12);
        f.lastHeard = now.addSecs(-qint64(random.bounded(20 * 3600)));
        f.snr = random.bounded(30.0) - 20;
        f.rssi = -60 - qint64(random.bounded(70));
        f.hopsAway = random.bounded(7);
        f.viaMqtt = i % 5 == 0;
        f.isFavorite = i % 50 == 0;
        f.isUnmessagable = i % 17 == 0;
        f.onRadio = true;
        f.publicKey = i % 2 == 0 ? std::optional<QByteArray>(QByteArray(32, 'k')) : std::nullopt;
        f.latitude = 55.75 + random.bounded(4.0) - 2;
        f.longitude = 37.62 + random.bounded(4.0) - 2;
        nodes.append(Node(std::move(f)));
    }
    return nodes;
}

// A container whose node stream the benchmark sets, with the list model of a page on it.
struct NodeListBench {
    bench::BenchContainer bench { [](ProviderContainer& container) {
        container.overrideWith(nodesProvider, [](ProviderRef<AsyncValue<QList<Node>>>&) {
            return AsyncValue<QList<Node>>::loading();
        });
    } };
    QList<Node> nodes;
    std::unique_ptr<NodeListModel> model;

    explicit NodeListBench(int count)
        : nodes(nodeListMesh(bench.clock.now(), count))
    {
        model = std::make_unique<NodeListModel>(bench.container);
        bench.container.set(nodesProvider, AsyncValue<QList<Node>>::data(nodes));
        runUntil([&] { return model->rows()->count() == count; });
    }
};

void BM_OneNodeChangesAmongFiveThousand(benchmark::State& state)
{
    NodeListBench list(5000);
    qint64 rssi = -50;
    for (auto _ : state) {
        Node::Fields changed = list.nodes[2500].fields();
        changed.rssi = --rssi;
        list.nodes[2500] = Node(changed);
        list.bench.container.set(nodesProvider, AsyncValue<QList<Node>>::data(list.nodes));
        const QString wanted = QString::number(rssi) + u" dBm"_s;
        runUntil([&] {
            const int row = list.model->rows()->indexOf(double(changed.num));
            if (row < 0)
                return false;
            const QVariantList chips
                = list.model->rows()->rows().at(row).facts.value(u"chips"_s).toList();
            for (const QVariant& chip : chips) {
                if (chip.toMap().value(u"text"_s).toString() == wanted)
                    return true;
            }
            return false;
        });
    }
}
BENCHMARK(BM_OneNodeChangesAmongFiveThousand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchKeystrokeOverFiveThousand(benchmark::State& state)
{
    NodeListBench list(5000);
    bool longer = false;
    for (auto _ : state) {
        // "Узел номер 12" keeps 111 nodes, "Узел номер 1" 1,111: each keystroke moves a thousand.
        longer = !longer;
        const QString query = longer ? u"узел номер 12"_s : u"узел номер 1"_s;
        const int wanted = longer ? 111 : 1111;
        list.model->setQuery(query);
        runUntil([&] { return list.model->rows()->count() == wanted; });
    }
}
BENCHMARK(BM_SearchKeystrokeOverFiveThousand)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
