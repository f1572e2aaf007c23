// The emoji picker on the UI thread, with the host's font check: the very first opening (it only
// starts the service's check of the catalogue on a worker thread and shows the busy grid), that
// check itself from start to answers (the work taken off the UI thread, about a second), the
// first opening once the check has ended (what a user meets after the start-up check), later
// openings, and one search keystroke over every keyword. Aims: under 50 ms per opening, under
// 5 ms per keystroke. Run it with a display or QT_QPA_PLATFORM=offscreen.

#include "features/chat/emoji_catalog.h"
#include "features/chat/emoji_picker_model.h"
#include "host/font_emoji_support.h"

#include "bench_wait.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// A new service knows nothing yet: its check of every emoji starts here and ends on a worker
// thread; the pause takes the rest of it out of the figure.
void BM_EmojiPickerFirstOpening(benchmark::State& state)
{
    for (auto _ : state) {
        korvane::FontEmojiSupport support;
        korvane::EmojiPickerModel model;
        model.setEmojiSupport(&support);
        benchmark::DoNotOptimize(model.count());
        state.PauseTiming();
        korvane::bench::runUntil([&] { return support.isChecked(); });
        state.ResumeTiming();
    }
    state.counters["sequences"] = double(korvane::EmojiCatalog::sequenceCount());
}

// The worker thread's check of every sequence, from its start until the answers are in the cache.
void BM_EmojiPickerBackgroundCheck(benchmark::State& state)
{
    for (auto _ : state) {
        korvane::FontEmojiSupport support;
        korvane::EmojiPickerModel::prepare(support);
        korvane::bench::runUntil([&] { return support.isChecked(); });
    }
    state.counters["sequences"] = double(korvane::EmojiCatalog::sequenceCount());
}

// A new service whose check ran in the background after the start: the picker's first opening.
void BM_EmojiPickerFirstOpeningAfterTheCheck(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        korvane::FontEmojiSupport support;
        korvane::EmojiPickerModel::prepare(support);
        korvane::bench::runUntil([&] { return support.isChecked(); });
        state.ResumeTiming();
        korvane::EmojiPickerModel model;
        model.setEmojiSupport(&support);
        benchmark::DoNotOptimize(model.count());
    }
    state.counters["sequences"] = double(korvane::EmojiCatalog::sequenceCount());
}

void BM_EmojiPickerOpening(benchmark::State& state)
{
    korvane::FontEmojiSupport support;
    korvane::EmojiPickerModel::prepare(support);
    korvane::bench::runUntil([&] { return support.isChecked(); });
    {
        korvane::EmojiPickerModel first;
        first.setEmojiSupport(&support);
    }
    for (auto _ : state) {
        korvane::EmojiPickerModel model;
        model.setEmojiSupport(&support);
        benchmark::DoNotOptimize(model.count());
    }
    state.counters["sequences"] = double(korvane::EmojiCatalog::sequenceCount());
}

// "сердце" typed key by key, then cleared: each step is one keystroke's search.
void BM_EmojiPickerSearchKeystroke(benchmark::State& state)
{
    korvane::FontEmojiSupport support;
    korvane::EmojiPickerModel::prepare(support);
    korvane::bench::runUntil([&] { return support.isChecked(); });
    korvane::EmojiPickerModel model;
    model.setEmojiSupport(&support);
    const QString word = u"сердце"_s;
    qsizetype step = 0;
    for (auto _ : state) {
        const qsizetype length = step % (word.size() + 1);
        model.setSearchText(word.left(length));
        benchmark::DoNotOptimize(model.count());
        ++step;
    }
}

} // namespace

BENCHMARK(BM_EmojiPickerFirstOpening)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EmojiPickerBackgroundCheck)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EmojiPickerFirstOpeningAfterTheCheck)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EmojiPickerOpening)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmojiPickerSearchKeystroke)->Unit(benchmark::kMillisecond);
