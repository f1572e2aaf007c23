// Device profile import and file reading. The import is paced, not fast: a plan of n messages
// takes at least (2 + n) times 150 ms (the pause after both begins and after every acknowledged
// message), here with a radio that acknowledges at once; the counter gives the floor. Refusing a
// 100 MiB file must cost no memory: the size is checked before anything is read, so the peak
// resident set does not grow.

#include "bench_wait.h"
#include "data/settings/device_profile.h"
#include "data/settings/profile_file_error.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

QList<korvane::ProfileItem> smallPlan()
{
    QList<korvane::ProfileItem> items;
    for (int i = 0; i < 3; ++i) {
        korvane::ProfileItem item { korvane::ProfileSection::device, u"Шаг"_s };
        item.messages.append(meshtastic::AdminMessage());
        item.afterCommit = i == 2;
        items.append(std::move(item));
    }
    return items;
}

QCoro::Task<bool> acknowledgeAtOnce(meshtastic::AdminMessage) { co_return true; }

QCoro::Task<void> runImport(bool& done)
{
    auto importing = korvane::applyProfile(smallPlan(), {}, acknowledgeAtOnce);
    co_await std::move(importing);
    done = true;
}

void BM_PacedImportOfSmallPlan(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        auto import = runImport(done);
        korvane::bench::runUntil([&] { return done; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["floor_ms"] = 150.0 * (2 + 3);
}
BENCHMARK(BM_PacedImportOfSmallPlan)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

long peakResidentKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_RefuseHugeProfileFile(benchmark::State& state)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(u"huge.cfg"_s));
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(100) << 20)) {
        state.SkipWithError("cannot create the file");
        return;
    }
    file.close();
    const long before = peakResidentKb();
    for (auto _ : state) {
        try {
            korvane::readProfileFile(file.fileName());
        } catch (const korvane::ProfileFileError&) {
        }
    }
    state.counters["peak_rss_growth_kb"] = double(peakResidentKb() - before);
}
BENCHMARK(BM_RefuseHugeProfileFile);

} // namespace
