// The radio loop of the application: FromRadio messages from the fake radio over loopback TCP,
// through the session, the ordered queue and the packet router into a real node database in a
// temporary folder. Run it in a Release build with TZ unset. Reports the sustained throughput in
// messages per second, the memory of the messages waiting when 5,000 are sent behind a writer that
// does not move (the queue stops at its bound), and the latency of a node database switch (the
// list stored, the journal line, the new database opened and answering a first statement).

#include "app/core_providers.h"
#include "app/node_db_closer.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "bench_memory_keys.h"
#include "bench_wait.h"
#include "core/async/virtual_clock.h"
#include "core/async/when_finished.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/database/connection.h"

#include "support/fake_radio.h"

#include <QFuture>
#include <QPromise>
#include <QTemporaryDir>

#include <QCoroFuture>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace korvane;
using namespace std::chrono_literals;

std::int64_t heapInUse() { return std::int64_t(mallinfo2().uordblks); }

using bench::MemoryKeys;
using bench::runUntil;

// A container on a temporary folder and a virtual clock, connected to a fake radio, with every
// message of the handshake handled.
struct Loop {
    QTemporaryDir dir;
    VirtualClock clock;
    test::FakeRadio radio;
    PlatformServices services;
    ProviderContainer container;
    std::shared_ptr<RadioSession> session;

    explicit Loop(std::function<void(ProviderContainer&)> configure = {})
    {
        services.registerSecureStore(std::make_unique<MemoryKeys>());
        container.overrideValue(platformServicesProvider, &services);
        container.overrideValue(appPathsProvider, AppPaths::under(dir.path()));
        container.overrideValue(timeSourceProvider, static_cast<Clock*>(&clock));
        if (configure)
            configure(container);
        bool prepared = false;
        [](ProviderContainer& c, bool& done) -> QCoro::Task<void> {
            QCoro::Task<void> preparing = prepareNodeDb(c);
            co_await std::move(preparing);
            done = true;
        }(container, prepared);
        runUntil([&] { return prepared; });
        session = container.read(radioProvider);
        session->connect(radio.target(clock));
        runUntil([&] { return session->state() == RadioState::ready && !handler().isBusy(); });
    }

    RadioHandler& handler() { return *RadioHandler::of(*session); }

    // `count` node records as a radio sends them, numbered from `first` on.
    void sendNodes(int count, quint32 first)
    {
        meshtastic::FromRadio message;
        for (int i = 0; i < count; ++i) {
            *message.mutable_node_info() = test::FakeNode::neighbour(first + quint32(i));
            radio.send(message);
        }
    }
};

// state.range(0) messages per round, each one NodeInfo record. state.range(1) is how the node
// database keeps its commits: 0 as the application opens it today (rollback journal, synchronous
// FULL: three flushes per commit), 1 WAL with synchronous NORMAL (no flush per commit), 2 WAL with
// synchronous FULL (one flush of the WAL per commit).
void BM_FromRadioThroughput(benchmark::State& state)
{
    const auto count = int(state.range(0));
    const auto mode = int(state.range(1));
    Loop loop;
    bool tuned = false;
    whenFinished(
        loop.container.read(databaseProvider)->database().run([mode](Connection& connection) {
            if (mode == 0)
                return;
            connection.selectValue(QStringLiteral("PRAGMA journal_mode = WAL"));
            connection.execute(QStringLiteral("PRAGMA synchronous = %1").arg(mode == 1 ? 1 : 2));
        }),
        &loop.container, [&tuned](QFuture<void>) { tuned = true; });
    runUntil([&] { return tuned; });
    quint32 next = 0x10000001;
    for (auto _ : state) {
        const qint64 target = loop.handler().handled() + count;
        loop.sendNodes(count, next);
        next += quint32(count);
        runUntil([&] { return loop.handler().handled() >= target; });
    }
    if (loop.handler().failures() > 0)
        state.SkipWithError("a message failed");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FromRadioThroughput)
    ->ArgsProduct({ { 5000 }, { 0, 1, 2 } })
    ->ArgNames({ "messages", "mode" })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

QCoro::Task<std::vector<std::exception_ptr>> gatedWrite(std::shared_ptr<QFuture<void>> gate,
    PacketHandler writer, std::shared_ptr<AppDatabase> db,
    std::vector<meshtastic::FromRadio> messages)
{
    QFuture<void> opened = *gate;
    co_await opened;
    QCoro::Task<std::vector<std::exception_ptr>> writing
        = writer(std::move(db), std::move(messages));
    std::vector<std::exception_ptr> outcomes = co_await std::move(writing);
    co_return outcomes;
}

// The memory of the messages waiting behind a writer that does not move, when 5,000 are sent: the
// queue fills up to its bound (RadioHandler::pauseAt), and the rest waits with the radio.
void BM_QueueMemory(benchmark::State& state)
{
    const auto count = int(state.range(0));
    auto promise = std::make_shared<QPromise<void>>();
    auto gate = std::make_shared<QFuture<void>>();
    Loop loop([&](ProviderContainer& container) {
        // The application's own writer, behind the gate.
        container.overrideWith(packetHandlerProvider, [gate](ProviderRef<PacketHandler>& ref) {
            const PacketHandler writer = packetHandlerProvider.build()(ref);
            return PacketHandler([gate, writer](std::shared_ptr<AppDatabase> db,
                                     std::vector<meshtastic::FromRadio> messages) {
                return gatedWrite(gate, writer, std::move(db), std::move(messages));
            });
        });
        promise->start();
        promise->finish(); // open during the handshake
        *gate = promise->future();
    });
    std::int64_t queueBytes = 0;
    std::int64_t heapGrowth = 0;
    quint32 next = 0x10000001;
    for (auto _ : state) {
        state.PauseTiming();
        auto closed = std::make_shared<QPromise<void>>();
        closed->start();
        *gate = closed->future();
        const std::int64_t before = heapInUse();
        const qint64 target = loop.handler().handled() + count;
        state.ResumeTiming();

        loop.sendNodes(count, next);
        next += quint32(count);
        const qsizetype bound = std::min<qsizetype>(count - 1, RadioHandler::pauseAt);
        runUntil([&] { return loop.handler().waiting() >= bound; });

        state.PauseTiming();
        queueBytes = loop.handler().waitingBytes();
        heapGrowth = heapInUse() - before;
        closed->finish();
        runUntil([&] { return loop.handler().handled() >= target; });
        state.ResumeTiming();
    }
    const double waiting = double(std::min<qsizetype>(count - 1, RadioHandler::pauseAt));
    state.counters["queue_bytes"] = double(queueBytes);
    state.counters["queue_bytes_per_message"] = double(queueBytes) / waiting;
    state.counters["heap_growth_bytes"] = double(heapGrowth);
}
BENCHMARK(BM_QueueMemory)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

QCoro::Task<void> switchAndAsk(ProviderContainer& container, quint32 nodeNum, bool& done)
{
    QCoro::Task<void> switching = switchNodeDb(container, nodeNum);
    co_await std::move(switching);
    const std::shared_ptr<AppDatabase> db = container.read(databaseProvider);
    QFuture<qint64> asking = db->fillFirstHeard();
    co_await std::move(asking);
    done = true;
}

// Switching between two radios whose databases exist: the list, the journal line, the new
// instance and its first statement. The replaced instance closes outside the timing.
void BM_NodeDbSwitch(benchmark::State& state)
{
    Loop loop;
    // Without the radio: the clock's jumps outrun its heartbeat answers, and the reconnect's
    // handshake would switch to the radio's own node between the timed switches.
    loop.session->disconnect();
    runUntil([&] { return loop.session->state() == RadioState::idle; });
    quint32 nodes[] = { 0x0a0a0a0a, 0x0b0b0b0b };
    for (const quint32 node : nodes) {
        bool done = false;
        switchAndAsk(loop.container, node, done);
        runUntil([&] { return done; });
    }
    int turn = 0;
    for (auto _ : state) {
        bool done = false;
        switchAndAsk(loop.container, nodes[turn++ % 2], done);
        runUntil([&] { return done; });

        state.PauseTiming();
        loop.clock.advance(NodeDbCloser::closeDelay + 1s);
        const std::shared_ptr<NodeDbCloser> closer = loop.container.read(nodeDbCloserProvider);
        runUntil([&] { return closer->retiringCount() == 0; });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NodeDbSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
