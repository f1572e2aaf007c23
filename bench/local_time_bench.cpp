// Cost of one instant made local: through LocalTime, as the journal and the database do, against
// Qt's own local form. Run with TZ unset, the desktop's normal case, where Qt's conversion checks
// the zone file for every value. "Following" instants are a millisecond apart (journal lines,
// received messages); "spread" ones lie a day and some seconds apart (rows read back from a
// database), so each asks the zone's rules afresh.

#include "core/common/local_time.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

namespace korvane {
namespace {

    constexpr qint64 start = 1746097509250; // 2025-05-01

    qint64 instant(int64_t i, bool spread)
    {
        return spread ? start + i % 4096 * 86'401'000 : start + i;
    }

    void BM_LocalTimeToLocal(benchmark::State& state)
    {
        const bool spread = state.range(0) != 0;
        const LocalTime& local = LocalTime::system();
        int64_t i = 0;
        for (auto _ : state)
            benchmark::DoNotOptimize(local.toLocal(instant(i++, spread)));
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_LocalTimeToLocal)->ArgName("spread")->Arg(0)->Arg(1);

    void BM_LocalTimeOffset(benchmark::State& state)
    {
        const bool spread = state.range(0) != 0;
        const LocalTime& local = LocalTime::system();
        int64_t i = 0;
        for (auto _ : state)
            benchmark::DoNotOptimize(local.offsetFromUtc(instant(i++, spread)));
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_LocalTimeOffset)->ArgName("spread")->Arg(0)->Arg(1);

    void BM_QtLocalTime(benchmark::State& state)
    {
        const bool spread = state.range(0) != 0;
        int64_t i = 0;
        for (auto _ : state) {
            const QDateTime value
                = QDateTime::fromMSecsSinceEpoch(instant(i++, spread), Qt::LocalTime);
            benchmark::DoNotOptimize(value.offsetFromUtc());
        }
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_QtLocalTime)->ArgName("spread")->Arg(0)->Arg(1);

} // namespace
} // namespace korvane
