// Reading release descriptions for the update banner, on the UI thread: a usual description of a
// few KiB, the largest answer the release lookup accepts (2 MiB) made of ordinary Markdown, and
// 2 MiB of lines built to make naive patterns rescan (long runs of "[" and unclosed links), and
// each such line shape 200,000 characters long.
// Reports bytes per second; the hostile case must stay within a small factor of the ordinary one.

#include "core/update/release_notes.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

QString ordinary(qsizetype bytes)
{
    const QString section = u"## What's new\n"
                            "- **Faster** map with [tiles](https://example.org/tiles) cached\n"
                            "  on disk, *less* memory and `--offline` mode\n"
                            "- Node list sorts by _signal_, distance or name\n\n"
                            "## Fixes\n"
                            "Small fixes in the chat feed; see #123 and #124.\n\n"_s;
    return section.repeated(bytes / section.size() + 1).left(bytes);
}

QString hostile(qsizetype bytes)
{
    const QString line = QString(4096, u'[') + u"]\n"_s + u"[a]("_s.repeated(1024) + u'\n'
        + u" *a"_s.repeated(1365) + u'\n';
    return line.repeated(bytes / line.size() + 1).left(bytes);
}

void parse(benchmark::State& state, const QString& body)
{
    for (auto _ : state) {
        const korvane::ReleaseNotes notes = korvane::ReleaseNotes::parse(body);
        benchmark::DoNotOptimize(notes.blocks().size());
    }
    state.SetBytesProcessed(state.iterations() * body.size() * 2);
}

// Each line shape that makes a naive pattern rescan, 200,000 characters long, twice.
QString hostileLines()
{
    const qsizetype size = 200000;
    const QString lines[] {
        QString(size, u'['),
        QString(size, u'[') + u"]"_s,
        u"[a]("_s.repeated(size / 4),
        u" *a"_s.repeated(size / 3),
        u"- "_s + QString(size, u'x'),
    };
    QString body;
    for (const QString& line : lines)
        body += line + u'\n' + line + u'\n';
    return body;
}

void BM_ReleaseNotesUsual(benchmark::State& state) { parse(state, ordinary(4096)); }
void BM_ReleaseNotesLargest(benchmark::State& state) { parse(state, ordinary(2 * 1024 * 1024)); }
void BM_ReleaseNotesHostile(benchmark::State& state) { parse(state, hostile(2 * 1024 * 1024)); }
void BM_ReleaseNotesHostileLines(benchmark::State& state) { parse(state, hostileLines()); }

} // namespace

BENCHMARK(BM_ReleaseNotesUsual)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReleaseNotesLargest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleaseNotesHostile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleaseNotesHostileLines)->Unit(benchmark::kMillisecond);
