// Export and import of a node database of about 50 MB through the node database store, on real
// files (default SQLite settings: rollback journal, full sync). The export compacts the file
// into an owner-only copy and reads it back; the import writes the bytes, checks the copy
// (integrity, schema, own node) and installs it in place of the node's database. Reported: the
// wall time per operation, the heap in use at its highest during the operation (over the heap
// before it, sampled every few milliseconds) and the process's peak resident size. Run one
// benchmark per process (--benchmark_filter) for a peak that belongs to it alone.

#include "bench_wait.h"
#include "data/database/app_database.h"
#include "data/nodedb/node_db_store.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr quint32 activeNum = 1;
    constexpr quint32 largeNum = 2;
    constexpr qint64 targetBytes = 50LL * 1024 * 1024;

    // Bytes of heap in use, from glibc's allocator; large blocks (a whole file's bytes) are
    // mapped apart from the heap and counted separately.
    std::int64_t heapInUse()
    {
        const struct mallinfo2 info = mallinfo2();
        return std::int64_t(info.uordblks + info.hblkhd);
    }

    std::int64_t peakResident()
    {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        return std::int64_t(usage.ru_maxrss) * 1024;
    }

    // Runs the event loop until the future is done, sampling the heap meanwhile; returns the
    // highest heap seen.
    template <class T> std::int64_t finishSampling(const QFuture<T>& future)
    {
        std::int64_t peak = heapInUse();
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, heapInUse()); });
        sampler.start(5);
        // The export and import continue on this thread between their database steps.
        bench::runUntil([&] { return future.isFinished(); });
        return std::max(peak, heapInUse());
    }

    // An application database, the node database in use (small) and a node database of about
    // 50 MB: messages with bodies of a few hundred bytes, as a long-used radio collects them.
    struct Fixture {
        QTemporaryDir dir;
        std::unique_ptr<AppDatabase> app;
        std::unique_ptr<AppDatabase> open;
        std::unique_ptr<NodeDbStore> store;

        Fixture()
        {
            app = AppDatabase::openApp(dir.path());
            open = AppDatabase::forNode(activeNum, *app);
            open->database()
                .execute(
                    u"INSERT INTO my_node (id, my_node_num) VALUES (0, ?)"_s, { qint64(activeNum) })
                .waitForFinished();
            store = std::make_unique<NodeDbStore>(dir.path(), *app);
            app->setSetting(u"db.nodes"_s, u"[1,2]"_s).waitForFinished();
            fillLarge(store->path(largeNum));
        }

        static void fillLarge(const QString& path)
        {
            AppDatabase db({ path, Database::Threading::CallingThread });
            const QString body
                = QString(u"Проверка связи на канале, приём хороший. "_s).repeated(5);
            db.database()
                .transaction([&](Connection& connection) {
                    connection.execute(u"INSERT INTO my_node (id, my_node_num) VALUES (0, ?)"_s,
                        { qint64(largeNum) });
                    for (qint64 i = 1; i <= 500; ++i) {
                        connection.execute(
                            u"INSERT INTO nodes (num, long_name, short_name) VALUES (?, ?, ?)"_s,
                            { i * 1000, u"Нода %1"_s.arg(i), u"N%1"_s.arg(i) });
                    }
                })
                .waitForFinished();
            // In batches, until the file has reached the size.
            qint64 packet = 0;
            while (QFileInfo(path).size() < targetBytes) {
                db.database()
                    .transaction([&](Connection& connection) {
                        for (int i = 0; i < 5000; ++i) {
                            ++packet;
                            connection.execute(
                                u"INSERT INTO messages (packet_id, from_num, to_num, channel_key, "
                                u"body, rx_time) VALUES (?, ?, 4294967295, 'longfast', ?, ?)"_s,
                                { packet, (packet % 500 + 1) * 1000, body,
                                    u"2025-05-01T12:00:00.000Z"_s });
                        }
                    })
                    .waitForFinished();
            }
        }
    };

    void report(benchmark::State& state, qint64 bytes, std::int64_t heapGrowth)
    {
        state.counters["file_MiB"] = double(bytes) / (1024.0 * 1024.0);
        state.counters["heap_peak_growth_MiB"] = double(heapGrowth) / (1024.0 * 1024.0);
        state.counters["peak_rss_MiB"] = double(peakResident()) / (1024.0 * 1024.0);
        state.SetBytesProcessed(state.iterations() * bytes);
    }

    void BM_ExportNodeDb(benchmark::State& state)
    {
        Fixture fixture;
        qint64 bytes = 0;
        std::int64_t heapGrowth = 0;
        for (auto _ : state) {
            const std::int64_t before = heapInUse();
            QFuture<QByteArray> exported
                = fixture.store->exportDb(largeNum, activeNum, *fixture.open);
            heapGrowth = std::max(heapGrowth, finishSampling(exported) - before);
            bytes = exported.result().size();
        }
        report(state, bytes, heapGrowth);
    }
    BENCHMARK(BM_ExportNodeDb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

    void BM_ImportNodeDb(benchmark::State& state)
    {
        Fixture fixture;
        QFuture<QByteArray> exporting = fixture.store->exportDb(largeNum, activeNum, *fixture.open);
        finishSampling(exporting);
        const QByteArray exported = exporting.result();
        auto yes = [](quint32) { return QtFuture::makeReadyFuture(true); };
        std::int64_t heapGrowth = 0;
        for (auto _ : state) {
            const std::int64_t before = heapInUse();
            QFuture<std::optional<quint32>> imported
                = fixture.store->importDb(exported, activeNum, yes);
            heapGrowth = std::max(heapGrowth, finishSampling(imported) - before);
            if (imported.result() != largeNum)
                state.SkipWithError("the import did not install the database");
        }
        report(state, exported.size(), heapGrowth);
    }
    BENCHMARK(BM_ImportNodeDb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace korvane
