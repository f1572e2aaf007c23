// The configuration handshake of a radio with a large node database, from connect() to ready,
// against the fake radio over loopback TCP: the session decodes, journals and republishes every
// record on the way. Reports the wall time per handshake, the heap in use at its highest during
// the handshake (over the heap before it) and the process's peak resident size.

#include "bench_wait.h"
#include "core/async/virtual_clock.h"
#include "core/radio/journal.h"
#include "core/radio/radio_session.h"

#include "support/fake_radio.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

namespace {

using namespace korvane;

// Bytes of heap in use, from glibc's allocator.
std::int64_t heapInUse() { return std::int64_t(mallinfo2().uordblks); }

// The process's peak resident set so far, in bytes.
std::int64_t peakResident()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return std::int64_t(usage.ru_maxrss) * 1024;
}

using bench::spinUntil;

// state.range(0) NodeInfo records, the own node's among them.
void BM_HandshakeOverLoopback(benchmark::State& state)
{
    const auto nodes = int(state.range(0));
    VirtualClock clock;
    Journal journal(clock);
    qint64 fileLines = 0;
    journal.setFileSink([&fileLines](const JournalLine&) { ++fileLines; });
    test::FakeRadio radio;
    radio.node().addNeighbours(nodes - 1);
    RadioSession session(journal, clock);

    std::int64_t peakHeap = 0;
    qint64 seen = 0;
    QObject::connect(&session, &RadioSession::packets, &session, [&](const auto&) {
        // glibc walks its free lists to count the heap, so it is sampled now and then only.
        if (++seen % 128 == 0)
            peakHeap = std::max(peakHeap, heapInUse());
    });

    std::int64_t heapGrowth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        journal.clear();
        const std::int64_t baseline = heapInUse();
        peakHeap = baseline;
        state.ResumeTiming();

        session.connect(radio.target(clock));
        spinUntil([&] { return session.state() == RadioState::ready; });

        state.PauseTiming();
        peakHeap = std::max(peakHeap, heapInUse());
        heapGrowth = std::max(heapGrowth, peakHeap - baseline);
        if (journal.lines().size() < std::min(nodes, Journal::maxLines - 20))
            state.SkipWithError("node records missing from the journal");
        bool idle = false;
        [&]() -> QCoro::Task<void> {
            co_await session.disconnect(true);
            idle = true;
        }();
        spinUntil([&] { return idle && radio.openConnections() == 0; });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["nodes"] = nodes;
    state.counters["heap_growth_MiB"] = double(heapGrowth) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = double(peakResident()) / (1024.0 * 1024.0);
    state.counters["file_lines"]
        = benchmark::Counter(double(fileLines), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * nodes);
}

} // namespace

BENCHMARK(BM_HandshakeOverLoopback)
    ->ArgName("nodes")
    ->Arg(250)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
