// The journal under a flood of lines: Journal.add with the journal file attached, as when a radio
// streams its debug log and packets. Each run adds the given number of lines to a fresh journal
// whose sink is a JournalFile in a temporary folder, and waits for the file writes to land
// (batches start every 256 KiB here, the two-second timer never gets the chance). Reports lines
// per second and the process's peak resident memory after the run, which stays flat as the line
// count grows because the journal keeps 5,000 lines and the file writer a bounded batch. Run it
// with TZ unset too: every line is stamped with local time, which used to check the zone file.

#include "core/diagnostics/journal_file.h"
#include "core/radio/journal.h"

#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using korvane::Journal;
using korvane::JournalFile;
using korvane::JournalKind;

double peakRssMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct Sample {
    JournalKind kind;
    QString text;
    std::optional<QString> fileText;
};

// The mix of a busy link: radio messages with a private file copy, plain radio lines and the
// radio's own log lines with coordinates hidden in the file.
QList<Sample> samples()
{
    QList<Sample> list;
    for (int i = 0; i < 64; ++i) {
        list.append({ JournalKind::radio,
            u"!a1b2c3d4 → ^all TEXT_MESSAGE_APP: привет, как слышно? %1 rssi -97"_s.arg(i),
            u"!a1b2c3d4 → ^all TEXT_MESSAGE_APP (текст, %1 байт) rssi -97"_s.arg(38 + i % 10) });
        list.append({ JournalKind::radio, u"!0000%1ab Узел %1 (У%1)"_s.arg(i % 10), std::nullopt });
        list.append({ JournalKind::node, u"INFO  | 12:00:%1 GPS lat=55.7558 lon=37.6173"_s.arg(i),
            u"INFO  | 12:00:%1 GPS lat=… lon=…"_s.arg(i) });
    }
    return list;
}

void BM_JournalAddWithFileSink(benchmark::State& state)
{
    const auto lines = state.range(0);
    const QList<Sample> mix = samples();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto file = std::make_unique<JournalFile>(dir.path() + u"/logs"_s);
        Journal journal;
        journal.setFileSink([&file](const korvane::JournalLine& line) { file->add(line); });
        state.ResumeTiming();

        for (int64_t i = 0; i < lines; ++i) {
            const Sample& sample = mix[static_cast<qsizetype>(i % mix.size())];
            journal.add(sample.kind, sample.text, sample.fileText);
        }
        file.reset(); // writes what is buffered and waits for the writer

        state.PauseTiming();
        benchmark::DoNotOptimize(journal.lines().size());
        journal.setFileSink({});
        state.ResumeTiming();
    }
    state.counters["lines_per_s"] = benchmark::Counter(
        static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MiB"] = peakRssMiB();
}
BENCHMARK(BM_JournalAddWithFileSink)
    ->Arg(200000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
