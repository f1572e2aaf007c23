// Live node lists on a real application database file (default SQLite settings: rollback
// journal, full sync): node upserts, one commit each, while a watchNodes subscriber listens, and
// re-runs of watchNodes over 5,000 nodes. The counters say how often the query ran.

#include "bench_wait.h"
#include "data/database/app_database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <pthread.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    NodesCompanion node(qint64 num, const QDateTime& heard)
    {
        return NodesCompanion { .num = num,
            .userId = u"!%1"_s.arg(num, 8, 16, QLatin1Char('0')),
            .longName = u"Нода номер %1"_s.arg(num),
            .shortName = u"N%1"_s.arg(num % 1000),
            .hwModel = 43,
            .publicKey = std::optional<QByteArray>(QByteArray(32, char(num))),
            .lastHeard = std::optional<QDateTime>(heard),
            .snr = std::optional<double>(6.25),
            .hopsAway = std::optional<qint64>(num % 4),
            .isFavorite = num % 50 == 0,
            .latitude = std::optional<double>(55.75 + double(num) * 1e-4),
            .longitude = std::optional<double>(37.61 + double(num) * 1e-4),
            .batteryLevel = std::optional<qint64>(80),
            .voltage = std::optional<double>(4.01),
            .onRadio = true };
    }

    using bench::runUntil;

    // A watched, migrated application database with `nodes` rows already stored.
    struct Fixture {
        QTemporaryDir dir;
        std::unique_ptr<AppDatabase> db;
        std::unique_ptr<LiveQuery<QList<Node>>> watched;

        explicit Fixture(qint64 nodes)
        {
            db = AppDatabase::openApp(dir.path());
            if (nodes > 0) {
                const QDateTime start = QDateTime::currentDateTimeUtc();
                db->database()
                    .transaction([&](Connection& connection) {
                        for (qint64 i = 1; i <= nodes; ++i)
                            connection.insert(NodesTable(), node(i, start.addSecs(-i)));
                    })
                    .waitForFinished();
                db->fillFirstHeard().waitForFinished();
            }
            watched = db->watchNodes(true);
            watched->start();
            runUntil([&] { return watched->hasResult() && !watched->isBusy(); });
        }
    };

    // 2,000 upserts, one commit each, issued at once from the UI thread; measured until the
    // subscriber holds the list with all of them and no run is left.
    void BM_NodeUpsertsWhileWatched(benchmark::State& state)
    {
        const qint64 upserts = state.range(0);
        int runs = 0;
        int deliveries = 0;
        for (auto _ : state) {
            state.PauseTiming();
            Fixture fixture(0);
            int delivered = 0;
            QObject context;
            fixture.watched->subscribe(&context, [&delivered](const QList<Node>&) { ++delivered; });
            const int runsBefore = fixture.watched->runCount();
            const QDateTime heard = QDateTime::currentDateTimeUtc();
            state.ResumeTiming();

            for (qint64 i = 1; i <= upserts; ++i) {
                fixture.db->database().upsert(
                    NodesTable(), node(i, heard.addMSecs(i)), { &NodesTable::num });
            }
            runUntil([&] {
                return fixture.watched->result().size() == upserts && !fixture.watched->isBusy();
            });

            state.PauseTiming();
            // Announcements still queued may start one more run (with the same list).
            QCoreApplication::processEvents();
            runUntil([&] { return !fixture.watched->isBusy(); });
            runs += fixture.watched->runCount() - runsBefore;
            deliveries += delivered;
            state.ResumeTiming();
        }
        state.counters["reruns"]
            = benchmark::Counter(double(runs), benchmark::Counter::kAvgIterations);
        state.counters["deliveries"]
            = benchmark::Counter(double(deliveries), benchmark::Counter::kAvgIterations);
        state.SetItemsProcessed(state.iterations() * upserts);
    }
    BENCHMARK(BM_NodeUpsertsWhileWatched)
        ->ArgName("upserts")
        ->Arg(2000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);

    // The watchNodes query over 5,000 nodes as a newly opened screen runs it: from start() to
    // the delivered list. "query_cpu_ms" is the processor time of the database thread alone,
    // which other load on the machine does not stretch.
    void BM_WatchNodesQuery(benchmark::State& state)
    {
        Fixture fixture(state.range(0));
        const pthread_t worker
            = fixture.db->database().run([](Connection&) { return pthread_self(); }).result();
        clockid_t workerClock {};
        pthread_getcpuclockid(worker, &workerClock);
        auto workerCpuNs = [&] {
            timespec now {};
            clock_gettime(workerClock, &now);
            return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
        };
        qint64 cpuNs = 0;
        for (auto _ : state) {
            const qint64 before = workerCpuNs();
            auto nodes = fixture.db->watchNodes(true);
            nodes->start();
            runUntil([&] { return nodes->hasResult(); });
            cpuNs += workerCpuNs() - before;
            benchmark::DoNotOptimize(nodes->result().size());
        }
        state.counters["query_cpu_ms"]
            = benchmark::Counter(double(cpuNs) / 1e6 / double(state.iterations()));
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    double smallest(const std::vector<double>& values)
    {
        return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
    }

    // Several repetitions with their smallest figure: on a busy machine the mean says more about
    // the other processes than about the query.
    BENCHMARK(BM_WatchNodesQuery)
        ->ArgName("nodes")
        ->Arg(5000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ComputeStatistics("min", smallest)
        ->ReportAggregatesOnly(true);

    // A re-run as a screen sees it: ten nodes change in one transaction (one commit), and the
    // list is delivered again. The time covers the commit and the run; "rerun_ms" is the part
    // from the commit's announcement to the delivery, "runs" the runs each commit caused.
    void BM_WatchNodesRerun(benchmark::State& state)
    {
        Fixture fixture(state.range(0));
        QElapsedTimer clock;
        clock.start();
        qint64 announcedAt = -1;
        qint64 rerunNs = 0;
        QObject::connect(&fixture.db->database(), &Database::tablesChanged, fixture.watched.get(),
            [&](const QSet<QString>& tables) {
                if (announcedAt < 0 && tables.contains(u"nodes"_s))
                    announcedAt = clock.nsecsElapsed();
            });
        QObject::connect(
            fixture.watched.get(), &LiveQueryHandle::resultChanged, fixture.watched.get(), [&] {
                if (announcedAt >= 0)
                    rerunNs += clock.nsecsElapsed() - announcedAt;
                announcedAt = -1;
            });
        int runs = 0;
        qint64 round = 0;
        for (auto _ : state) {
            ++round;
            const int runsBefore = fixture.watched->runCount();
            Batch batch;
            for (qint64 i = 1; i <= 10; ++i) {
                batch.update(NodesTable(),
                    NodesCompanion { .snr = std::optional<double>(double(round)) },
                    SqlExpression::equal(
                        SqlExpression::column(NodesTable::num), SqlExpression::value(i * 100)));
            }
            // The write ends on the database's thread; the list's run is delivered here.
            bench::awaitFuture(fixture.db->database().batch(std::move(batch)));
            // Done once the list shows the change and no run is left.
            runUntil([&] {
                if (fixture.watched->isBusy())
                    return false;
                for (const Node& node : fixture.watched->result()) {
                    if (node.num() == 1000)
                        return node.snr() == double(round);
                }
                return false;
            });
            runs += fixture.watched->runCount() - runsBefore;
        }
        state.counters["runs"]
            = benchmark::Counter(double(runs), benchmark::Counter::kAvgIterations);
        state.counters["rerun_ms"]
            = benchmark::Counter(double(rerunNs) / 1e6 / double(std::max<qint64>(round, 1)));
    }
    BENCHMARK(BM_WatchNodesRerun)
        ->ArgName("nodes")
        ->Arg(5000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ComputeStatistics("min", smallest)
        ->ReportAggregatesOnly(true);

} // namespace
} // namespace korvane
