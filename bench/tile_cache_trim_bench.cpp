// The tile cache upkeep over a folder of 50,000 small files laid out like the disk cache (256
// subfolders of each part): measuring it (tileCacheSize), a trim that finds the folder within
// the limit (listing only), and a trim that deletes the older half. Files are written again
// before each run, outside the timing. Reports files per second and the growth of the process's
// peak resident memory over the runs, which stays small: the listing keeps one path, size and
// time per file.

#include "core/tiles/tile_cache_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <fcntl.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int fileCount = 50000;
constexpr qint64 fileSize = 2048;

double peakRssMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// fileCount files of fileSize bytes (sparse), one second apart in age, under common/ and carto/.
void fillCache(const QString& root)
{
    const QByteArray folder = QFile::encodeName(root);
    const qint64 newest = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < 512; ++i) {
        QDir().mkpath(root + (i < 256 ? u"/common/"_s : u"/carto/"_s)
            + QString::number(i % 256, 16).rightJustified(2, u'0'));
    }
    for (int i = 0; i < fileCount; ++i) {
        const int sub = i % 512;
        const QByteArray path = folder + (sub < 256 ? "/common/" : "/carto/")
            + QByteArray::number(sub % 256, 16).rightJustified(2, '0') + '/' + QByteArray::number(i)
            + ".tile";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            continue;
        [[maybe_unused]] const int resized = ::ftruncate(fd, fileSize);
        const timespec stamp { static_cast<time_t>(newest - fileCount + i), 0 };
        const timespec times[2] = { stamp, stamp };
        ::futimens(fd, times);
        ::close(fd);
    }
}

enum class Work { measure, trimWithinLimit, trimHalf };

template <Work work> void BM_TileCache(benchmark::State& state)
{
    const double rssBefore = peakRssMiB();
    qint64 freed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString root = dir.path() + u"/tiles"_s;
        fillCache(root);
        state.ResumeTiming();

        switch (work) {
        case Work::measure:
            benchmark::DoNotOptimize(korvane::tileCacheSize(root));
            break;
        case Work::trimWithinLimit:
            freed = korvane::trimTileCache(root);
            break;
        case Work::trimHalf:
            freed = korvane::trimTileCache(root, fileCount / 2 * fileSize);
            break;
        }

        state.PauseTiming();
        dir.remove();
        state.ResumeTiming();
    }
    state.counters["files_per_s"]
        = benchmark::Counter(fileCount, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["freed_MiB"] = static_cast<double>(freed) / 1048576.0;
    state.counters["peak_rss_growth_MiB"] = peakRssMiB() - rssBefore;
}

BENCHMARK_TEMPLATE(BM_TileCache, Work::measure)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(BM_TileCache, Work::trimWithinLimit)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_TEMPLATE(BM_TileCache, Work::trimHalf)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
