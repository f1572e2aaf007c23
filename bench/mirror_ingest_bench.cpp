// The mirror feed's first event: an init frame with 5,000 channel messages (250 senders with
// names, relay lists, some reactions and replies, about 2.3 MB of JSON) read into events and
// written into a fresh node database file (default SQLite settings: rollback journal, full sync).
// Aim: under 500 ms from the frame's bytes to the committed rows. The heap counter is what the
// read event holds beside the frame; both stay far below the 8 MiB message cap.

#include "bench_wait.h"
#include "data/database/app_database.h"
#include "mirror/mirror_event.h"
#include "mirror/mirror_ingest.h"
#include "mirror/mirror_json.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace korvane;

namespace {

constexpr int messageCount = 5000;

std::int64_t heapInUse() { return std::int64_t(mallinfo2().uordblks); }

QByteArray initFrame(int count)
{
    QByteArray frame = R"({"type":"init","messages":[)";
    for (int i = 0; i < count; ++i) {
        const int sender = i % 250;
        const QByteArray from = "\"!" + QByteArray::number(0x20000000 + sender, 16) + "\"";
        QByteArray relays = "[";
        for (int r = 0; r < i % 4; ++r)
            relays += (r ? "," : "") + QByteArray(R"({"node_id":"!3000000)") + QByteArray::number(r)
                + R"(","snr":4.5})";
        relays += "]";
        if (i)
            frame += ',';
        frame += R"({"id":)" + QByteArray::number(100000 + i) + R"(,"from_id":)" + from
            + R"(,"packet_id":)" + QByteArray::number(500000 + i)
            + R"(,"to_id":null,"text":"Сообщение номер )" + QByteArray::number(i)
            + R"( — проверка связи на канале, как слышно?","channel":")"
            + (i % 10 == 0 ? "MediumSlow" : "LongFast") + R"(","emoji":)"
            + (i % 20 == 0 ? "1" : "0") + R"(,"reply_to_packet_id":)"
            + (i % 20 == 0 ? QByteArray::number(500000 + i - 1) : "null")
            + R"(,"snr":-7.25,"rssi":-112,"received_at":"2026-01-01T10:)"
            + QByteArray::number(10 + i % 50) + R"(:00.123456+00:00","sent_at":null,)"
            + R"("short_name":"S)" + QByteArray::number(sender) + R"(","long_name":"Узел )"
            + QByteArray::number(sender) + R"(","is_bot":false,"relays":)" + relays + "}";
    }
    frame += "]}";
    return frame;
}

MirrorEvent readEvent(const QByteArray& frame)
{
    QJsonValue value;
    MirrorJson::decode(frame, value);
    return MirrorEvent::parse(value.toObject());
}

// Runs the event loop until the task has finished (its waits resume on this thread).
void runToEnd(QCoro::Task<void> task)
{
    bool done = false;
    auto finished = [](QCoro::Task<void> inner, bool* flag) -> QCoro::Task<void> {
        try {
            co_await inner;
        } catch (...) {
        }
        *flag = true;
    };
    QCoro::Task<void> watcher = finished(std::move(task), &done);
    bench::runUntil([&] { return done; });
}

void BM_ReadInitFrame(benchmark::State& state)
{
    const QByteArray frame = initFrame(messageCount);
    std::int64_t held = 0;
    for (auto _ : state) {
        const std::int64_t before = heapInUse();
        MirrorEvent event = readEvent(frame);
        held = std::max(held, heapInUse() - before);
        benchmark::DoNotOptimize(event);
    }
    state.counters["frame_bytes"] = double(frame.size());
    state.counters["event_heap_bytes"] = double(held);
    state.SetItemsProcessed(state.iterations() * messageCount);
}

void BM_IngestInitFrame(benchmark::State& state)
{
    const QByteArray frame = initFrame(messageCount);
    qint64 stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        auto app = AppDatabase::openApp(dir->path());
        auto node = AppDatabase::forNode(0x11111111, *app);
        // Open and migrate both files before the clock runs.
        bench::awaitFuture(app->getSetting(u"chat.hiddenChannels"_s));
        bench::awaitFuture(node->fillFirstHeard());
        state.ResumeTiming();

        const MirrorEvent event = readEvent(frame);
        MirrorIngest ingest(*node);
        runToEnd(ingest.messages(event.as<MirrorInit>()->messages));

        state.PauseTiming();
        stored = node->database()
                     .select(u"SELECT COUNT(*) FROM messages"_s, {},
                         [](const ResultRow& row) { return row.value(0).integer(); })
                     .result()
                     .first();
        node.reset();
        app.reset();
        dir.reset();
        state.ResumeTiming();
    }
    state.counters["stored"] = double(stored);
    state.SetItemsProcessed(state.iterations() * messageCount);
}

} // namespace

BENCHMARK(BM_ReadInitFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IngestInitFrame)->Unit(benchmark::kMillisecond)->Iterations(10);
