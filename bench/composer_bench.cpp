// One keystroke in the chat composer: what the text becomes on air is derived again after every
// change (GlyphZip at level 3, the UTF-8 byte count, the split into numbered parts and the
// counter's text). Aim: under 1 ms for a text of 1,000 characters. Three texts of that length:
// Russian prose too long for five parts (refused by its letters alone, never split), Latin words
// whose letters would fit five parts but whose split gives six, and words far apart that fit
// five parts. A pasted megabyte of prose is measured too, for the feel of a large paste.
// Run it in a Release build.

#include "features/chat/composer_model.h"

#include <QString>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using korvane::ComposerModel;

QString filledTo(const QString& unit, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += unit;
    return text.left(length);
}

// Russian prose: about 1,800 bytes at level 3.
QString prose(qsizetype length)
{
    return filledTo(u"Привет! Как слышно на канале? Антенна на крыше, всё в порядке.\n"_s, length);
}

// Words of letters that level 3 makes single bytes, far apart: five parts, the blanks between
// them dropped at the cuts.
QString spacedWords(qsizetype length) { return filledTo(u"сосна"_s + QString(65, u' '), length); }

// Latin words and blanks: 1,000 bytes, split in full into six parts.
QString latinWords(qsizetype length) { return filledTo(u"mesh radio ok "_s, length); }

template <QString (*Make)(qsizetype)> void BM_ComposerKeystroke(benchmark::State& state)
{
    const QString text = Make(static_cast<qsizetype>(state.range(0)));
    qsizetype parts = 0;
    bool tooLong = false;
    for (auto _ : state) {
        const ComposerModel::Outgoing outgoing = ComposerModel::outgoingOf(text, 3);
        const QString counter = outgoing.counterText();
        benchmark::DoNotOptimize(counter.constData());
        parts = outgoing.parts.size();
        tooLong = outgoing.tooLong;
    }
    state.counters["parts"] = double(parts);
    state.counters["tooLong"] = tooLong ? 1 : 0;
}

BENCHMARK_TEMPLATE(BM_ComposerKeystroke, prose)
    ->Arg(1000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_ComposerKeystroke, spacedWords)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_ComposerKeystroke, latinWords)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
