#include "data/mesh/message_filter.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr auto patternOptions = QRegularExpression::CaseInsensitiveOption
        | QRegularExpression::UseUnicodePropertiesOption;

    const QString regexPrefix = u"regex:"_s;
    const QString wordStart = uR"((?<![\p{L}\p{N}_]))"_s;
    const QString wordEnd = uR"((?![\p{L}\p{N}_]))"_s;

    // Length of the run of start-of-pattern options ("(*UTF)", "(*LIMIT_MATCH=5)" and the like)
    // that opens a pattern. PCRE2 reads only that run as options, and the last setting of a limit
    // wins, so the filter's limits go right after it. Backtracking verbs have the same look but
    // are not options; the run ends before them.
    qsizetype leadingOptionsLength(QStringView pattern)
    {
        static const QRegularExpression option(uR"(\A\(\*([A-Z_]+)(?:=[0-9]+)?\))"_s);
        static constexpr std::array verbs
            = { u"ACCEPT", u"FAIL", u"F", u"COMMIT", u"PRUNE", u"SKIP", u"THEN" };
        qsizetype length = 0;
        for (;;) {
            const QRegularExpressionMatch match = option.match(pattern.mid(length));
            if (!match.hasMatch())
                return length;
            const QStringView name = match.capturedView(1);
            for (const char16_t* verb : verbs) {
                if (name == QStringView(verb))
                    return length;
            }
            length += match.capturedLength();
        }
    }

    QString limitedPattern(const QString& pattern)
    {
        const qsizetype split = leadingOptionsLength(pattern);
        return pattern.left(split)
            + u"(*LIMIT_MATCH=%1)(*LIMIT_DEPTH=%2)"_s.arg(filterMatchLimit).arg(filterDepthLimit)
            + pattern.mid(split);
    }

    std::optional<QRegularExpression> compiled(const QString& pattern)
    {
        QRegularExpression expression(pattern, patternOptions);
        // isValid() compiles now, so no search pays for it later.
        if (!expression.isValid())
            return std::nullopt;
        return expression;
    }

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

std::optional<QRegularExpression> compileFilterWord(const QString& word)
{
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.startsWith(regexPrefix)) {
        const QString pattern = trimmed.mid(regexPrefix.size());
        if (pattern.isEmpty())
            return std::nullopt;
        return compiled(limitedPattern(pattern));
    }
    return compiled(wordStart + QRegularExpression::escape(trimmed) + wordEnd);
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
    QList<QRegularExpression> expressions;
    for (const QString& word : std::as_const(m_words)) {
        const QString trimmed = word.trimmed();
        if (trimmed.startsWith(regexPrefix)) {
            if (std::optional<QRegularExpression> pattern = compileFilterWord(trimmed))
                expressions.append(*pattern);
        } else if (!trimmed.isEmpty()) {
            plainWords.append(trimmed);
        }
    }
    if (!plainWords.isEmpty()) {
        // Backtracking into the alternation tries every word at a position, so the joined
        // pattern matches exactly where one of the single-word patterns would.
        QStringList escaped;
        for (const QString& word : std::as_const(plainWords))
            escaped.append(QRegularExpression::escape(word));
        if (auto joined = compiled(wordStart + u"(?:"_s + escaped.join(u'|') + u")"_s + wordEnd)) {
            m_searches.append(*joined);
        } else {
            // Some word cannot be a pattern (a stray surrogate); the others still count.
            for (const QString& word : std::as_const(plainWords)) {
                if (std::optional<QRegularExpression> pattern = compileFilterWord(word))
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
    // The subject is known to be valid UTF-16 now; PCRE2 need not check it again per pattern.
    for (const QRegularExpression& search : m_searches) {
        if (search
                .match(subject, 0, QRegularExpression::NormalMatch,
                    QRegularExpression::DontCheckSubjectStringMatchOption)
                .hasMatch())
            return true;
    }
    return false;
}

} // namespace korvane
