// Message inserts through the typed layer on a real file (default SQLite settings: rollback
// journal, full sync): many rows in one transaction, and one commit per row. Run it with TZ unset
// as well as set: that is where local date-times used to cost a zone file check per value. The
// inserts run on the database's thread: "cpu_ms" is the processor time of the whole process for
// them, which a loaded machine inflates far less than the wall time.

#include "bench_process.h"
#include "core/common/local_time.h"
#include "data/database/database.h"
#include "data/database/database_schema.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    MessagesCompanion message(qint64 i, const QDateTime& time)
    {
        return MessagesCompanion::insert(i, 0x12345678, 4294967295, u"Сообщение номер %1"_s.arg(i),
            time,
            { .channel = 0,
                .channelKey = u"longfast"_s,
                .rxSnr = 6.25,
                .rxRssi = -97,
                .hopStart = 3,
                .hopLimit = 2,
                .heardOnRadio = true });
    }

    enum class TimeForm { utc, local, qtLocal };

    // Receive times one millisecond apart (made by the callers, outside the measurement): UTC,
    // local as the application makes them (LocalTime), or in Qt's own local form, which checks
    // the zone file again whenever its instant or offset is asked for (with TZ unset, one stat).
    QList<QDateTime> receiveTimes(qint64 rows, TimeForm form)
    {
        QList<QDateTime> times;
        times.reserve(rows);
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        for (qint64 i = 0; i < rows; ++i) {
            switch (form) {
            case TimeForm::utc:
                times.append(QDateTime::fromMSecsSinceEpoch(start + i, Qt::UTC));
                break;
            case TimeForm::local:
                times.append(LocalTime::system().toLocal(start + i));
                break;
            case TimeForm::qtLocal:
                times.append(QDateTime::fromMSecsSinceEpoch(start + i, Qt::LocalTime));
                break;
            }
        }
        return times;
    }

    std::unique_ptr<Database> openDatabase(const QTemporaryDir& dir)
    {
        auto db = std::make_unique<Database>(
            Database::Options { dir.filePath(u"bench.sqlite"_s), Database::Threading::OwnThread,
                [](Connection& connection) { DatabaseSchema().createAll(connection); } });
        db->execute(u"SELECT 1"_s).waitForFinished();
        return db;
    }

    void BM_MessageInsertsInOneTransaction(benchmark::State& state)
    {
        const qint64 rows = state.range(0);
        double cpu = 0;
        for (auto _ : state) {
            state.PauseTiming();
            auto dir = std::make_unique<QTemporaryDir>();
            auto db = openDatabase(*dir);
            QList<QDateTime> times = receiveTimes(rows, TimeForm(state.range(1)));
            state.ResumeTiming();
            const double cpuBefore = bench::processCpuMs();
            db->transaction([&](Connection& connection) {
                  for (qint64 i = 0; i < rows; ++i)
                      connection.insert(MessagesTable(), message(i, times[i]));
              }).waitForFinished();
            cpu += bench::processCpuMs() - cpuBefore;
            // Closing the file, removing it and freeing the times are not part of inserting.
            state.PauseTiming();
            db.reset();
            dir.reset();
            times.clear();
            state.ResumeTiming();
        }
        state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
        state.SetItemsProcessed(state.iterations() * rows);
    }
    BENCHMARK(BM_MessageInsertsInOneTransaction)
        ->ArgNames({ "rows", "form" }) // 0 UTC, 1 local, 2 Qt's local form
        ->Args({ 100'000, 0 })
        ->Args({ 100'000, 1 })
        ->Args({ 100'000, 2 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);

    void BM_MessageInsertsOneCommitEach(benchmark::State& state)
    {
        const qint64 rows = state.range(0);
        for (auto _ : state) {
            state.PauseTiming();
            QTemporaryDir dir;
            auto db = openDatabase(dir);
            const QList<QDateTime> times = receiveTimes(rows, TimeForm(state.range(1)));
            state.ResumeTiming();
            QFuture<qint64> last;
            for (qint64 i = 0; i < rows; ++i)
                last = db->insert(MessagesTable(), message(i, times[i]));
            last.waitForFinished();
        }
        state.SetItemsProcessed(state.iterations() * rows);
    }
    BENCHMARK(BM_MessageInsertsOneCommitEach)
        ->ArgNames({ "rows", "form" })
        ->Args({ 10'000, 1 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);

} // namespace
} // namespace korvane
