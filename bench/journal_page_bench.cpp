// The journal screen with a full journal (5,000 lines) taking new lines with "Следить" on: the
// page's work for one new line (the journal's change, the document's drop at the front and
// append at the end, the view's layout; aim: under 1 ms), one new line with the frame that shows
// it (polish, synchronisation, rendering and the swap; the software scene graph unless
// QT_QUICK_BACKEND says otherwise; aim: under 16 ms), and opening the page on 5,000 lines up to
// its first frame (aim: under 100 ms). Run it in a Release build under xvfb-run.

#include "app/core_providers.h"
#include "bench_container.h"
#include "bench_frames.h"
#include "core/radio/journal.h"
#include "ui/theme/theme.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace korvane;

namespace {

void fillJournalForBench(Journal& journal)
{
    for (int i = 0; i < Journal::maxLines; ++i) {
        const JournalKind kind = i % 7 == 0 ? JournalKind::app
            : i % 3 == 0                    ? JournalKind::node
                                            : JournalKind::radio;
        journal.add(kind,
            u"!%1 → ^all TEXT_MESSAGE_APP (%2 байт) rxSnr=-7.25 rxRssi=-112 hop 3/3 строка %3"_s
                .arg(0x10000000 + i, 8, 16, QChar(u'0'))
                .arg(i % 200)
                .arg(i));
    }
}

struct JournalWindow {
    bench::BenchContainer screens;
    QQmlEngine engine;
    std::unique_ptr<QQmlComponent> component;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* flick = nullptr;
    int swapped = 0;
    int added = 0;

    JournalWindow()
    {
        Theme::instance();
        fillJournalForBench(*journal());
        engine.addImportPath(u"qrc:/qt/qml"_s);
        screens.container.attachTo(engine);
        component = std::make_unique<QQmlComponent>(&engine);
        component->setData(uR"(
            import QtQuick
            import Korvane
            Window {
                width: 480; height: 800; visible: true
                color: Theme.pageBackground
                property alias pageActive: loader.active
                Loader { id: loader; anchors.fill: parent; active: false
                         sourceComponent: JournalPage { } }
            })"_s.toUtf8(),
            QUrl(u"qrc:/journal_page_bench.qml"_s));
        window.reset(qobject_cast<QQuickWindow*>(component->create()));
        if (!window) {
            qWarning("%s", qPrintable(component->errorString()));
            return;
        }
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, [this] { ++swapped; });
        bench::runUntil([&] { return window->isExposed() && swapped > 0; });
    }

    std::shared_ptr<Journal> journal() { return screens.container.read(journalProvider); }

    // Opens the page; false when it did not come up.
    bool open()
    {
        window->setProperty("pageActive", true);
        flick = window->findChild<QQuickItem*>(u"journalList"_s);
        return flick != nullptr;
    }
    void close()
    {
        window->setProperty("pageActive", false);
        flick = nullptr;
    }

    void addLine()
    {
        journal()->add(JournalKind::node,
            u"[Router] Received text msg from=0x%1, id=0x%2, msg=…"_s.arg(added, 8, 16, QChar(u'0'))
                .arg(added * 7, 8, 16, QChar(u'0')));
        ++added;
    }

    bool frame() { return bench::drawFrame(*window, swapped); }

    bool atEnd() const { return flick->property("atYEnd").toBool(); }
};

void BM_JournalPageNewLine(benchmark::State& state)
{
    JournalWindow shown;
    if (!shown.window || !shown.open() || !shown.frame()) {
        state.SkipWithError("the page did not come up");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        shown.addLine();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // Lines come 20 ms apart; the frames between them are not this measure's.
        state.PauseTiming();
        shown.frame();
        state.ResumeTiming();
    }
    if (!shown.atEnd())
        state.SkipWithError("the view did not follow");
    state.SetLabel(shown.window ? bench::sceneGraphLabel(*shown.window) : std::string());
}
BENCHMARK(BM_JournalPageNewLine)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_JournalPageNewLineFrame(benchmark::State& state)
{
    JournalWindow shown;
    if (!shown.window || !shown.open() || !shown.frame()) {
        state.SkipWithError("the page did not come up");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        shown.addLine();
        if (!shown.frame()) {
            state.SkipWithError("no frame came");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    if (!shown.atEnd())
        state.SkipWithError("the view did not follow");
    state.SetLabel(bench::sceneGraphLabel(*shown.window));
}
BENCHMARK(BM_JournalPageNewLineFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_JournalPageOpen(benchmark::State& state)
{
    JournalWindow shown;
    if (!shown.window) {
        state.SkipWithError("the window did not come up");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!shown.open() || !shown.frame()) {
            state.SkipWithError("the page did not come up");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        shown.close();
        shown.frame();
        state.ResumeTiming();
    }
    state.SetLabel(bench::sceneGraphLabel(*shown.window));
}
BENCHMARK(BM_JournalPageOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
