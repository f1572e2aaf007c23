/*
 * Ranks settings entries against a typed query by adding up a penalty per word, where the lowest
 * total wins. Query and entry texts go through the same normalisation, so case and ё/е do not
 * matter. Scoring collects indexes into the caller's list, a stable sort orders them, and
 * duplicates are dropped last.
 */
#include "data/settings/settings_search.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // White space as the tokenizer splits at it: Unicode spaces and the byte order mark.
    bool isSettingsSearchSpace(QChar c) { return c.isSpace() || c == QChar(0xFEFF); }

    QStringList settingsSearchTokens(const QString& normalized)
    {
        QStringList tokens;
        qsizetype start = -1;
        // Runs one step past the end, treating it as a space, so that a word touching the end is
        // still stored. The size test comes first and keeps at() in range.
        for (qsizetype i = 0; i <= normalized.size(); ++i) {
            const bool space = i == normalized.size() || isSettingsSearchSpace(normalized.at(i));
            if (space && start >= 0) {
                tokens << normalized.mid(start, i - start);
                start = -1;
            } else if (!space && start < 0) {
                start = i;
            }
        }
        return tokens;
    }

    struct SettingsSearchHit {
        int score;
        qsizetype index;
    };

} // namespace

QString settingsPathSeparator() { return u" \u203A "_s; }

QString _norm(const QString& text)
{
    QString lowered = text.toLower();
    // Done after lower-casing, so a capital Ё is covered too.
    lowered.replace(u'ё', u'е');
    return lowered;
}

QList<SettingsEntry> searchSettings(const QList<SettingsEntry>& entries, const QString& query)
{
    const QStringList tokens = settingsSearchTokens(_norm(query));
    if (tokens.isEmpty())
        return {};

    QStringList wordStarts;
    wordStarts.reserve(tokens.size());
    // Only a plain space marks a word start: in "Wi-Fi" the word "fi" counts as being inside the
    // title and costs 1.
    for (const QString& token : tokens)
        wordStarts << u' ' + token;

    std::vector<SettingsSearchHit> hits;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const SettingsEntry& entry = entries.at(i);
        const QString title = _norm(entry.title);
        QString rest; // path and hint, made only when a token needs them
        bool restMade = false;
        int score = 0;
        bool dropped = false;
        // For a title "LoRa region" with path "Radio", "reg" costs 0, "gion" 1 and "rad" 3; the
        // path then adds 1, giving 1, 2 and 4.
        for (qsizetype t = 0; t < tokens.size(); ++t) {
            const QString& token = tokens.at(t);
            if (title.startsWith(token) || title.contains(wordStarts.at(t)))
                continue;
            if (title.contains(token)) {
                score += 1;
                continue;
            }
            if (!restMade) {
                // The joining space prevents a match across the path and the hint, as words never
                // contain spaces.
                rest = _norm(entry.path.value_or(QString())) + u' '
                    + _norm(entry.hint.value_or(QString()));
                restMade = true;
            }
            if (rest.contains(token)) {
                score += 3;
                continue;
            }
            dropped = true;
            break;
        }
        if (dropped)
            continue;
        if (entry.path)
            score += 1;
        hits.push_back({ score, i });
    }

    // Hits are in index order already: a stable sort by score keeps it among equals.
    std::stable_sort(hits.begin(), hits.end(),
        [](const SettingsSearchHit& a, const SettingsSearchHit& b) { return a.score < b.score; });

    QList<SettingsEntry> found;
    QSet<QString> seen;
    for (const SettingsSearchHit& hit : hits) {
        const SettingsEntry& entry = entries.at(hit.index);
        // Checked after sorting, so the first one seen is the cheapest. The bar keeps route "a"
        // with title "bc" apart from "ab" with "c".
        const QString key = entry.route + u'|' + entry.title;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        found << entry;
    }
    return found;
}

} // namespace korvane
