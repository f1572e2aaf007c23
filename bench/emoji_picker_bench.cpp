// The emoji picker on the UI thread: opening it (every fully-qualified emoji through the emoji
// service's cached answers, as every opening after the first), the very first opening with the
// host's font check, and one search keystroke over every keyword. Aims: under 50 ms per opening
// after the first, under 5 ms per keystroke. Run it with a display or QT_QPA_PLATFORM=offscreen.

#include "features/chat/emoji_catalog.h"
#include "features/chat/emoji_picker_model.h"
#include "host/font_emoji_support.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

void BM_EmojiPickerFirstOpening(benchmark::State& state)
{
    for (auto _ : state) {
        // A new service knows nothing yet: every emoji is shaped once.
        korvane::FontEmojiSupport support;
        korvane::EmojiPickerModel model;
        model.setEmojiSupport(&support);
        benchmark::DoNotOptimize(model.count());
    }
    state.counters["sequences"] = double(korvane::EmojiCatalog::sequenceCount());
}

void BM_EmojiPickerOpening(benchmark::State& state)
{
    korvane::FontEmojiSupport support;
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
BENCHMARK(BM_EmojiPickerOpening)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmojiPickerSearchKeystroke)->Unit(benchmark::kMillisecond);
