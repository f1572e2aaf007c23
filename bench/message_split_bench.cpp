// MessageSplit::split over long texts: 100 KB of UTF-8 should take well under 5 ms, and the time
// should grow linearly with the length. Three texts: Russian prose with line breaks (word wrap),
// one unbroken run of letters (every piece is a cut word), and emoji words (four-byte code points
// that must never be halved). Each needs three prefix widths at 100 KB (about 530 parts).

#include "data/mesh/message_split.h"

#include <QString>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

QString repeatedTo(const QString& unit, qsizetype bytes)
{
    QString text;
    while (korvane::messageBytes(text) < bytes)
        text += unit;
    return text;
}

QString prose(qsizetype bytes)
{
    return repeatedTo(
        u"Привет! Как слышно на канале? Антенна на крыше,  всё в порядке.\n"_s, bytes);
}

QString oneWord(qsizetype bytes) { return QString(bytes, u'x'); }

QString emojiWords(qsizetype bytes)
{
    return repeatedTo(u"\U0001F44D\U0001F3FD\U0001F525 \U0001F1F7\U0001F1FA ok "_s, bytes);
}

template <QString (*Make)(qsizetype)> void BM_MessageSplit(benchmark::State& state)
{
    const QString text = Make(static_cast<qsizetype>(state.range(0)));
    qsizetype parts = 0;
    for (auto _ : state) {
        const QStringList result = korvane::MessageSplit::split(text);
        parts = result.size();
        benchmark::DoNotOptimize(result.constData());
    }
    state.counters["parts"] = double(parts);
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK_TEMPLATE(BM_MessageSplit, prose)
    ->RangeMultiplier(2)
    ->Range(12800, 102400)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(BM_MessageSplit, oneWord)
    ->RangeMultiplier(2)
    ->Range(12800, 102400)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(BM_MessageSplit, emojiWords)
    ->RangeMultiplier(2)
    ->Range(12800, 102400)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

} // namespace
