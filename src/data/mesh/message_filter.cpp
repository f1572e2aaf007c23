#include "data/mesh/message_filter.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    const QString regexPrefix = u"regex:"_s;
    const QString wordStart = uR"((?<![\p{L}\p{N}_]))"_s;
    const QString wordEnd = uR"((?![\p{L}\p{N}_]))"_s;

    bool isValidUtf16(QStringView text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c.isHighSurrogate()) {
                if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                    return false;
                ++i;
            } else if (c.isLowSurrogate()) {
                return false;
            }
        }
        return true;
    }

    // The text with every unpaired surrogate replaced by U+FFFD. PCRE2 refuses a subject that is
    // not valid UTF-16 as a whole, so one stray unit (or a pair cut in two at the scan limit)
    // would otherwise let any body through the filter.
    QString repairedUtf16(QStringView text)
    {
        QString repaired = text.toString();
        for (qsizetype i = 0; i < repaired.size(); ++i) {
            const QChar c = repaired[i];
            if (c.isHighSurrogate() && i + 1 < repaired.size() && repaired[i + 1].isLowSurrogate())
                ++i;
            else if (c.isSurrogate())
                repaired[i] = QChar::ReplacementCharacter;
        }
        return repaired;
    }

} // namespace

std::optional<FilterPattern> compileFilterWord(const QString& word)
{
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.startsWith(regexPrefix)) {
        const QString pattern = trimmed.mid(regexPrefix.size());
        if (pattern.isEmpty())
            return std::nullopt;
        return FilterPattern::compile(pattern, FilterPattern::Kind::Bounded);
    }
    return FilterPattern::compile(
        wordStart + QRegularExpression::escape(trimmed) + wordEnd, FilterPattern::Kind::Plain);
}

QStringList addFilterWord(const QStringList& words, const QString& word)
{
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty())
        return words;
    const QString lowered = trimmed.toLower();
    for (const QString& existing : words) {
        if (existing.toLower() == lowered)
            return words;
    }
    QStringList result = words;
    result.append(trimmed);
    return result;
}

MessageFilter::MessageFilter(Options options)
    : m_enabled(options.enabled)
    , m_words(std::move(options.words))
{
    // Plain words are searched together: compiling one pattern instead of one per word keeps a
    // change of the word list cheap, and a body costs one search for all of them.
    QStringList plainWords;
    QList<FilterPattern> expressions;
    for (const QString& word : std::as_const(m_words)) {
        const QString trimmed = word.trimmed();
        if (trimmed.startsWith(regexPrefix)) {
            if (std::optional<FilterPattern> pattern = compileFilterWord(trimmed))
                expressions.append(*pattern);
        } else if (!trimmed.isEmpty()) {
            plainWords.append(trimmed);
        }
    }
    if (!plainWords.isEmpty()) {
        // Backtracking into the alternation tries every word at a position, so the joined
        // pattern matches exactly where one of the single-word patterns would.
        QStringList alternatives;
        for (const QString& word : std::as_const(plainWords))
            alternatives.append(QRegularExpression::escape(word));
        if (auto joined = FilterPattern::compile(
                wordStart + u"(?:"_s + alternatives.join(u'|') + u")"_s + wordEnd,
                FilterPattern::Kind::Plain)) {
            m_searches.append(*joined);
        } else {
            // Some word cannot be a pattern (a stray surrogate); the others still count.
            for (const QString& word : std::as_const(plainWords)) {
                if (std::optional<FilterPattern> pattern = compileFilterWord(word))
                    m_searches.append(*pattern);
            }
        }
    }
    m_searches.append(expressions);
}

bool MessageFilter::hides(QStringView body, bool disabledHere) const
{
    if (!m_enabled || disabledHere || m_searches.isEmpty())
        return false;
    const QStringView scanned = body.left(filterScanLimit);
    QString repaired;
    QStringView subject = scanned;
    if (!isValidUtf16(scanned)) {
        repaired = repairedUtf16(scanned);
        subject = repaired;
    }
    // The regular expressions share one bound; it is set up only when there is one to search.
    std::optional<FilterPattern::Budget> budget;
    for (const FilterPattern& search : m_searches) {
        if (search.kind() == FilterPattern::Kind::Bounded && !budget)
            budget.emplace(filterWorkUnits, filterCpuTime);
        if (search.matches(subject, budget ? &*budget : nullptr))
            return true;
        if (budget && budget->isSpent())
            return false;
    }
    return false;
}

} // namespace korvane
