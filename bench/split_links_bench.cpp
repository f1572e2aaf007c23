// splitLinks over long chat messages: a 100 KB body should take well under 5 ms, and the time
// should grow linearly with the length whatever the body holds. Three bodies: plain Russian text
// without a link, text with a link every ~80 characters, and a worst case for the punctuation
// trim (one candidate ending in thousands of closing parentheses).

#include "core/geo/links.h"

#include <QString>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

QString plainBody(qsizetype size)
{
    QString text;
    while (text.size() < size)
        text += u"Привет! Как слышно на канале? Антенна на крыше, (всё) в порядке... "_s;
    text.truncate(size);
    return text;
}

QString linkBody(qsizetype size)
{
    QString text;
    for (int i = 0; text.size() < size; ++i)
        text += u"смотри https://example.org/wiki/Узел_(%1), и www.mesh.example/%1. "_s.arg(i);
    text.truncate(size);
    return text;
}

QString closersBody(qsizetype size) { return u"https://example.org/"_s + QString(size - 20, u')'); }

template <QString (*Make)(qsizetype)> void BM_SplitLinks(benchmark::State& state)
{
    const QString text = Make(static_cast<qsizetype>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(korvane::splitLinks(text));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}

BENCHMARK_TEMPLATE(BM_SplitLinks, plainBody)
    ->RangeMultiplier(2)
    ->Range(12800, 102400)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(BM_SplitLinks, linkBody)
    ->RangeMultiplier(2)
    ->Range(12800, 102400)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(BM_SplitLinks, closersBody)
    ->RangeMultiplier(2)
    ->Range(12800, 102400)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

} // namespace
