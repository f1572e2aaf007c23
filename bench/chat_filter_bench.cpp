// The chat feed's word filter: filterFeed over a feed of 500 messages with 50 filter words, 5 of
// them regular expressions, should take under 2 ms. A second group shows what one body costs a
// filter whose pattern backtracks badly: the match limit stops patterns that nest repeats at
// once, and the filter's work bound stops the rest. A third group holds the patterns whose
// backtracking PCRE2's limits do not see (bounded repeats side by side) on a 10,000-unit body that
// matches only at its end: each body must cost well under 250 ms, whatever the pattern.

#include "bench_filter_words.h"
#include "data/mesh/feed_filters.h"
#include "data/mesh/message_filter.h"

#include <QDateTime>
#include <QStringList>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using korvane::Message;
using korvane::MessageFilter;
using korvane::bench::filterWords;

QList<Message> feed(int count)
{
    const QStringList bodies = {
        u"Всем привет! Кто слышит меня на LongFast? Антенна на крыше, 5 км до города."_s,
        u"Принял, сигнал хороший, SNR 7.5. Завтра попробую с холма."_s,
        u"ok"_s,
        u"Ретранслятор на водонапорной башне снова работает, проверьте маршруты через него, пожалуйста."_s,
        u"Купи скидку на всё, только сегодня акция!!!"_s,
        u"Test 123"_s,
        u"Встреча в субботу в 10:00 у старой станции, берите рации и запасные аккумуляторы. "
        u"Кто будет — отметьтесь тут, чтобы знать, на сколько человек рассчитывать. Спасибо!"_s,
    };
    QList<Message> messages;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'741'600'000'000, Qt::UTC);
    for (int i = 0; i < count; ++i) {
        messages.append(Message({ .id = count - i,
            .fromNum = 1000 + i % 17,
            .toNum = 4294967295,
            .body = bodies[i % bodies.size()],
            .rxTime = start.addSecs(-i * 60),
            .isOutgoing = i % 9 == 0,
            .heardOnRadio = true }));
    }
    return messages;
}

void BM_FilterFeed(benchmark::State& state)
{
    const std::optional<MessageFilter> filter
        = MessageFilter({ .enabled = true, .words = filterWords() });
    const QList<Message> messages = feed(500);
    for (auto _ : state)
        benchmark::DoNotOptimize(korvane::filterFeed(messages, filter, false, false));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * messages.size());
}
BENCHMARK(BM_FilterFeed)->Unit(benchmark::kMicrosecond);

// Building the filter (compiling 50 patterns), which happens when the words change.
void BM_BuildFilter(benchmark::State& state)
{
    const QStringList words = filterWords();
    for (auto _ : state)
        benchmark::DoNotOptimize(MessageFilter({ .enabled = true, .words = words }));
}
BENCHMARK(BM_BuildFilter)->Unit(benchmark::kMicrosecond);

// One body of 9,999 letters and a "!" (the worst for these patterns) against one pattern.
void BM_HostileBody(benchmark::State& state, const QString& word)
{
    const MessageFilter filter({ .enabled = true, .words = { word } });
    const QString body = QString(9999, u'a') + u"!"_s;
    for (auto _ : state)
        benchmark::DoNotOptimize(filter.hides(body));
}
BENCHMARK_CAPTURE(BM_HostileBody, nestedRepeats, u"regex:(a+)+$"_s)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HostileBody, nestedGroups, uR"(regex:(?:\w+\s?)*!!)"_s)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HostileBody, repeatedWord, uR"(regex:(\w+)\s+\1)"_s)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileBody, plainWord, u"spam"_s)->Unit(benchmark::kMicrosecond);

// 9,998 units of `letter` and a digit: the patterns below match only there.
void BM_BoundedRepeats(benchmark::State& state, const QString& word, QChar letter)
{
    const MessageFilter filter({ .enabled = true, .words = { word } });
    const QString body = QString(9998, letter) + u"7"_s;
    bool hidden = false;
    for (auto _ : state) {
        hidden = filter.hides(body);
        benchmark::DoNotOptimize(hidden);
    }
    state.counters["hidden"] = hidden ? 1 : 0;
}
BENCHMARK_CAPTURE(BM_BoundedRepeats, a300, uR"(regex:a{0,300}a{0,300}\d)"_s, u'a')
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoundedRepeats, x1000, uR"(regex:x{0,1000}x{0,1000}\d)"_s, u'x')
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(
    BM_BoundedRepeats, letters1000, uR"(regex:\p{L}{0,1000}\p{L}{0,1000}\d)"_s, QChar(0x0436))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoundedRepeats, words1000, uR"(regex:\w{0,1000}\w{0,1000}\d)"_s, u'x')
    ->Unit(benchmark::kMillisecond);
// A scan from every position to the end (no backtracking at all): the most a body may cost.
BENCHMARK_CAPTURE(BM_BoundedRepeats, scanToTheEnd, uR"(regex:(?:\w+\s+){3}\d)"_s, QChar(0x0436))
    ->Unit(benchmark::kMillisecond);

} // namespace
