#pragma once

#include "data/mesh/filter_pattern.h"
#include "korvane_app_export.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <chrono>
#include <optional>

namespace korvane {

// Only this many UTF-16 units of a body are searched for filter words.
inline constexpr qsizetype filterScanLimit = 10000;

// What the "regex:" words together may cost one body (FilterPattern::Budget): work units (an
// item entered costs 8, each unit of the body a repeat scans 1) and, for work no unit shows,
// thread CPU time. A body that reaches either counts as no match for the words not yet tried.
// The units let a pattern scan the whole 10,000-unit body from each of its positions, as
// "(?:\w+\s+){3}word" does on a long run of letters.
inline constexpr qint64 filterWorkUnits = 120'000'000;
inline constexpr std::chrono::milliseconds filterCpuTime { 200 };

// The pattern of one filter word, or none when the word is unusable: empty after trimming, an
// empty or broken "regex:" pattern. "regex:" (lower case only) makes the rest a regular
// expression, searched within the work bound above; any other word matches as a whole word,
// letters, digits and "_" on neither side. Both kinds match case-insensitively with Unicode
// properties. The pattern is compiled (and JIT-compiled) here, once.
KORVANE_APP_EXPORT std::optional<FilterPattern> compileFilterWord(const QString& word);

// The word list with `word` (trimmed) appended; unchanged when the word is empty or already in
// the list, compared in lower case.
KORVANE_APP_EXPORT QStringList addFilterWord(const QStringList& words, const QString& word);

// The user's word filter: whether it is on, the words as entered and what a body is searched
// with. Immutable after construction and safe to use from any thread. Usable plain words are
// joined into one alternation, which finds a match exactly when one of their single-word patterns
// does; each usable "regex:" word keeps its own pattern, and they share one work bound per body.
class KORVANE_APP_EXPORT MessageFilter {
public:
    struct Options {
        bool enabled = false;
        QStringList words {};
    };

    MessageFilter() = default;
    explicit MessageFilter(Options options);

    bool isEnabled() const { return m_enabled; }
    const QStringList& words() const { return m_words; }
    // Whether any word is usable, so that the filter can hide anything at all.
    bool hasPatterns() const { return !m_searches.isEmpty(); }

    // Whether a received body is hidden: the filter is on, not switched off for this chat
    // (`disabledHere`) and a word matches within the body's first 10,000 UTF-16 units.
    bool hides(QStringView body, bool disabledHere = false) const;

private:
    bool m_enabled = false;
    QStringList m_words;
    // The joined plain words (when there are any), then each regular expression in word order.
    QList<FilterPattern> m_searches;
};

} // namespace korvane
