// The settings search on the UI thread: one keystroke's search over the full index while a query
// is typed letter by letter (a one-letter query that matches much of the index, a word, two words,
// a word found only in paths and hints, a 10 KB query), and building the index once. Aims: under
// 1 ms per keystroke, under 10 ms for the index.

#include "data/settings/settings_search.h"
#include "features/settings/home/settings_index.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

void searchFor(benchmark::State& state, const QString& query)
{
    const QList<korvane::SettingsEntry>& index = korvane::settingsIndex();
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<korvane::SettingsEntry> result = korvane::searchSettings(index, query);
        found = result.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["entries"] = double(index.size());
    state.counters["found"] = double(found);
}

void BM_SettingsSearchOneLetter(benchmark::State& state) { searchFor(state, u"а"_s); }
void BM_SettingsSearchWord(benchmark::State& state) { searchFor(state, u"интервал"_s); }
void BM_SettingsSearchTwoWords(benchmark::State& state) { searchFor(state, u"lora мощность"_s); }
void BM_SettingsSearchPathsAndHints(benchmark::State& state) { searchFor(state, u"настройка"_s); }
void BM_SettingsSearchHugeQuery(benchmark::State& state)
{
    searchFor(state, QString(10 * 1024, u'я'));
}

// A query typed key by key: every prefix searched once, as the page does on every keystroke.
void BM_SettingsSearchTyping(benchmark::State& state)
{
    const QList<korvane::SettingsEntry>& index = korvane::settingsIndex();
    const QString typed = u"интервал обновления"_s;
    for (auto _ : state) {
        for (qsizetype n = 1; n <= typed.size(); ++n)
            benchmark::DoNotOptimize(korvane::searchSettings(index, typed.left(n)).size());
    }
    state.counters["keystrokes"] = double(typed.size());
}

void BM_SettingsIndexBuild(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(korvane::buildSettingsIndex().size());
}

} // namespace

BENCHMARK(BM_SettingsSearchOneLetter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsSearchWord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsSearchTwoWords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsSearchPathsAndHints)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsSearchHugeQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsSearchTyping)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsIndexBuild)->Unit(benchmark::kMillisecond);
