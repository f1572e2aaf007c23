#include "bench_wait.h"
#include "core/async/virtual_clock.h"
#include "core/transport/ble_transport.h"
#include "core/transport/pending_wait.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <deque>

using namespace Qt::StringLiterals;

namespace {

using korvane::BleCentral;
using korvane::BleServiceInfo;
using korvane::BleTransport;

// Bytes of heap in use, from glibc's allocator.
std::int64_t heapInUse() { return std::int64_t(mallinfo2().uordblks); }

// Where the stack of the calling function ends (a coroutine's own locals live in its frame on the
// heap, so they cannot tell).
[[gnu::noinline]] std::uintptr_t stackPosition()
{
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

// A radio with a deep fromRadio queue (as during the configuration handshake, when the whole
// node database waits). Reads complete from the event queue, as a platform's do, or at once.
// Each read notes how deep the stack is and how much heap is in use.
class QueueCentral final : public BleCentral {
public:
    explicit QueueCentral(bool immediate)
        : m_immediate(immediate)
    {
    }

    std::deque<QByteArray> queue;
    std::uintptr_t lowestStack = UINTPTR_MAX;
    std::uintptr_t highestStack = 0;
    std::int64_t peakHeap = 0;
    int emptyReads = 0;

    void notifyFromNum()
    {
        Q_EMIT valueChanged(BleTransport::serviceUuid.toString(),
            BleTransport::fromNumUuid.toString(), QByteArray(1, '\x01'));
    }

    QCoro::Task<void> connectToDevice(QString) override { co_return; }
    QCoro::Task<QList<BleServiceInfo>> discoverServices() override
    {
        co_return QList<BleServiceInfo> { { BleTransport::serviceUuid.toString(),
            { BleTransport::toRadioUuid.toString(), BleTransport::fromRadioUuid.toString(),
                BleTransport::fromNumUuid.toString() } } };
    }
    QCoro::Task<int> requestMtu(int mtu) override { co_return mtu; }
    QCoro::Task<void> enableNotifications(QString, QString) override { co_return; }
    QCoro::Task<void> write(QString, QString, QByteArray) override { co_return; }
    QCoro::Task<void> disconnectFromDevice() override { co_return; }

    QCoro::Task<QByteArray> read(QString, QString) override
    {
        const std::uintptr_t depth = stackPosition();
        lowestStack = std::min(lowestStack, depth);
        highestStack = std::max(highestStack, depth);
        // glibc walks its free lists to count the heap, so it is sampled now and then only.
        if (++m_reads % 256 == 0)
            peakHeap = std::max(peakHeap, heapInUse());
        if (!m_immediate) {
            korvane::PendingWait<bool> wait;
            QMetaObject::invokeMethod(
                wait.context(), [&wait] { wait.settle(true); }, Qt::QueuedConnection);
            co_await wait;
        }
        if (queue.empty()) {
            ++emptyReads;
            co_return QByteArray();
        }
        QByteArray value = std::move(queue.front());
        queue.pop_front();
        co_return value;
    }

private:
    bool m_immediate;
    int m_reads = 0;
};

QCoro::Task<void> connectTransport(BleTransport& transport, bool& connected)
{
    co_await transport.connect();
    connected = true;
}

// Drains state.range(0) queued messages of 40-200 bytes after one notification; state.range(1)
// is 1 when reads complete at once instead of from the event queue. Reports the span of stack
// addresses seen by the reads and the heap growth during the drain over the queue's own size.
void BM_DrainQueuedMessages(benchmark::State& state)
{
    const auto count = int(state.range(0));
    const bool immediate = state.range(1) != 0;
    korvane::VirtualClock clock;
    auto owned = std::make_unique<QueueCentral>(immediate);
    QueueCentral* central = owned.get();
    BleTransport transport(u"AA:BB:CC:DD:EE:01"_s, u"Bench"_s, {}, clock, std::move(owned));
    qint64 frames = 0;
    QObject::connect(&transport, &korvane::Transport::fromRadio, &transport,
        [&frames](const QByteArray&) { ++frames; });
    bool connected = false;
    connectTransport(transport, connected);
    korvane::bench::spinUntil([&] { return connected; });

    std::int64_t heapGrowth = 0;
    std::uintptr_t stackSpan = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < count; ++i)
            central->queue.emplace_back(40 + i % 160, char(i));
        frames = 0;
        central->emptyReads = 0;
        central->lowestStack = UINTPTR_MAX;
        central->highestStack = 0;
        const std::int64_t baseline = heapInUse();
        central->peakHeap = baseline;
        state.ResumeTiming();

        central->notifyFromNum();
        korvane::bench::spinUntil([&] { return frames >= count && central->emptyReads > 0; });

        heapGrowth = std::max(heapGrowth, central->peakHeap - baseline);
        stackSpan = std::max(stackSpan, central->highestStack - central->lowestStack);
    }
    state.counters["stack_span_bytes"] = double(stackSpan);
    state.counters["heap_growth_bytes"] = double(heapGrowth);
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(BM_DrainQueuedMessages)
    ->ArgNames({ "messages", "immediate" })
    ->Args({ 500, 0 })
    ->Args({ 5000, 0 })
    ->Args({ 20000, 0 })
    ->Args({ 500, 1 })
    ->Args({ 5000, 1 })
    ->Unit(benchmark::kMillisecond);
