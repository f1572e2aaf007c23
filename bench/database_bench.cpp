// Message inserts through the typed layer on a real file (default SQLite settings: rollback
// journal, full sync): many rows in one transaction, and one commit per row.

#include "data/database/database.h"
#include "data/database/database_schema.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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

    // Receive times one millisecond apart, local or UTC (made by the callers, outside the
    // measurement). Local times cost more: Qt consults the zone file for each one.
    QList<QDateTime> receiveTimes(qint64 rows, bool local)
    {
        QList<QDateTime> times;
        times.reserve(rows);
        const QDateTime start
            = local ? QDateTime::currentDateTime() : QDateTime::currentDateTimeUtc();
        for (qint64 i = 0; i < rows; ++i)
            times.append(start.addMSecs(i));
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
        for (auto _ : state) {
            state.PauseTiming();
            QTemporaryDir dir;
            auto db = openDatabase(dir);
            const QList<QDateTime> times = receiveTimes(rows, state.range(1) != 0);
            state.ResumeTiming();
            db->transaction([&](Connection& connection) {
                  for (qint64 i = 0; i < rows; ++i)
                      connection.insert(MessagesTable(), message(i, times[i]));
              }).waitForFinished();
        }
        state.SetItemsProcessed(state.iterations() * rows);
    }
    BENCHMARK(BM_MessageInsertsInOneTransaction)
        ->ArgNames({ "rows", "local" })
        ->Args({ 100'000, 0 })
        ->Args({ 100'000, 1 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);

    void BM_MessageInsertsOneCommitEach(benchmark::State& state)
    {
        const qint64 rows = state.range(0);
        for (auto _ : state) {
            state.PauseTiming();
            QTemporaryDir dir;
            auto db = openDatabase(dir);
            const QList<QDateTime> times = receiveTimes(rows, state.range(1) != 0);
            state.ResumeTiming();
            QFuture<qint64> last;
            for (qint64 i = 0; i < rows; ++i)
                last = db->insert(MessagesTable(), message(i, times[i]));
            last.waitForFinished();
        }
        state.SetItemsProcessed(state.iterations() * rows);
    }
    BENCHMARK(BM_MessageInsertsOneCommitEach)
        ->ArgNames({ "rows", "local" })
        ->Args({ 10'000, 1 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);

} // namespace
} // namespace korvane
