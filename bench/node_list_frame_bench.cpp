// One frame of scrolling the nodes page's list, every row showing every fact (hardware and
// firmware too) and most chips: the scroll, then polish, synchronisation, rendering and the swap
// (the software scene graph unless QT_QUICK_BACKEND says otherwise; aim: under 16 ms). The nodes
// come in through their provider, so the database's own time is left out. Run it in a Release
// build under xvfb-run.

#include "app/node_providers.h"
#include "app/preference_providers.h"
#include "bench_container.h"
#include "bench_frames.h"
#include "data/mesh/node_layout.h"
#include "features/nodes/node_list_model.h"
#include "ui/theme/theme.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace korvane;

namespace {

// The flags follow the index with different periods, so rows differ in their chips: node 36 is a
// favourite, unmessagable, on the radio and has a second key, while node 1 has none of these.
QList<Node> frameBenchNodes(const QDateTime& now, int count)
{
    // The fixed seed gives every run the same sequence of draws, so timings of different builds
    // compare.
    QRandomGenerator random(620);
    QList<Node> nodes;
    nodes.reserve(count);
    for (int i = 0; i < count; ++i) {
        Node::Fields f;
        f.num = 0x30000000 + i;
        f.longName = u"Узел с длинным именем номер %1"_s.arg(i);
        f.shortName = u"У%1"_s.arg(i % 100);
        f.role = i % 13;
        f.hwModel = 1 + i % 40;
        f.firmwareVersion = u"2.6.11.60ec05e"_s;
        f.publicKey = QByteArray(32, 'k');
        f.newPublicKey = i % 9 == 0 ? std::optional<QByteArray>(QByteArray(32, 'n')) : std::nullopt;
        f.isUnmessagable = i % 3 == 0;
        // Each node was heard less than 20 hours before now, so the default filter's day keeps
        // them all. The window's wait for 5,000 rows depends on that.
        f.lastHeard = now.addSecs(-qint64(random.bounded(20 * 3600)));
        f.snr = random.bounded(30.0) - 20;
        f.rssi = -60 - qint64(random.bounded(70));
        f.hopsAway = random.bounded(4);
        f.viaMqtt = true;
        f.isFavorite = i % 4 == 0;
        f.isIgnored = false;
        f.latitude = 55.75;
        f.longitude = 37.62;
        f.onRadio = i % 2 == 0;
        nodes.append(Node(std::move(f)));
    }
    return nodes;
}

// Members are destroyed in reverse order: the window goes before the engine that its QML objects
// live in, and the engine before the container attached to it. Keep the declarations in this
// order.
struct NodeListWindow {
    bench::BenchContainer screens { [](ProviderContainer& container) {
        // The provider starts as loading and gets its nodes from the constructor's set, so no
        // database query feeds the list.
        container.overrideWith(nodesProvider, [](ProviderRef<AsyncValue<QList<Node>>>&) {
            return AsyncValue<QList<Node>>::loading();
        });
        container.overrideValue(nodeLayoutProvider,
            NodeLayout().toggle(NodeRowField::hardware, true).toggle(NodeRowField::firmware, true));
    } };
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* list = nullptr;
    int swapped = 0;

    NodeListWindow()
    {
        Theme::instance();
        screens.container.set(
            nodesProvider, AsyncValue<QList<Node>>::data(frameBenchNodes(screens.clock.now(), 5000)));
        engine.addImportPath(u"qrc:/qt/qml"_s);
        screens.container.attachTo(engine);
        QQmlComponent component(&engine);
        component.setData(uR"(
            import QtQuick
            import Korvane
            Window {
                width: 480; height: 800; visible: true
                color: Theme.pageBackground
                AppRouter { id: router }
                NodesPage { anchors.fill: parent; router: router }
            })"_s.toUtf8(),
            QUrl(u"qrc:/node_list_frame_bench.qml"_s));
        // create() gives null when the QML fails to load. The constructor then leaves both window
        // and list null, which the benchmark checks before its first frame.
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window) {
            qWarning("%s", qPrintable(component.errorString()));
            return;
        }
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, [this] { ++swapped; });
        list = window->findChild<QQuickItem*>(u"nodeList"_s);
        // Filling the list and drawing the first frame end here, before any timing starts.
        bench::runUntil([&] {
            return list && list->property("count").toInt() == 5000 && swapped > 0;
        });
    }

    // Needs a non-null window. False means that no frame came.
    bool frame()
    {
        return bench::drawFrame(*window, swapped);
    }

    std::string label() const
    {
        return bench::sceneGraphLabel(*window);
    }
};

void BM_NodeListScrollFrame(benchmark::State& state)
{
    NodeListWindow shown;
    if (!shown.window || !shown.list) {
        state.SkipWithError("the list did not come up");
        return;
    }
    // From offset 0, steps of 200 px reach 200000 after 1,000 iterations and steps of 40 px after
    // 5,000. The next iteration jumps back to 0, and that jump is timed like any other step.
    const double step = double(state.range(0));
    for (auto _ : state) {
        const double y = shown.list->property("contentY").toDouble();
        QElapsedTimer timer;
        // Started before the offset changes, so work the list does at once inside the property
        // write counts towards the frame.
        timer.start();
        // Far enough from the end for every step of a run.
        shown.list->setProperty("contentY", y + step > 200000 ? 0.0 : y + step);
        if (!shown.frame()) {
            state.SkipWithError("no frame came");
            return;
        }
        // SetIterationTime takes seconds, and UseManualTime in the registration makes this the
        // time reported.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.SetLabel(shown.label());
}
BENCHMARK(BM_NodeListScrollFrame)
    ->ArgName("px")
    ->Arg(40)
    ->Arg(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
