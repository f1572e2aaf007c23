/*
 * Splits a query into lower-case words and keeps the messages that contain them all. Words match
 * as substrings, so "cat" finds "concatenate".
 */
#include "data/mesh/chat_search.h"

#include <algorithm>

namespace korvane {

QStringList ChatSearch::words(const QString& query)
{
    QStringList result;
    const QString lowered = query.toLower();
    qsizetype start = -1;
    // Goes one step past the end, which counts as a space and closes the last word: "a bc" yields
    // "bc" at i = 4.
    for (qsizetype i = 0; i <= lowered.size(); ++i) {
        const bool space = i == lowered.size() || lowered[i].isSpace();
        if (!space && start < 0) {
            start = i;
        } else if (space && start >= 0) {
            result.append(lowered.mid(start, i - start));
            start = -1;
        }
    }
    return result;
}

QList<Message> ChatSearch::filter(const QList<Message>& messages, const QString& query)
{
    const QStringList needles = words(query);
    // all_of is true for an empty list, so a blank query would otherwise match every message.
    if (needles.isEmpty())
        return {};
    QList<Message> found;
    for (const Message& message : messages) {
        const QString body = message.body().toLower();
        const bool all = std::all_of(needles.cbegin(), needles.cend(),
            [&body](const QString& word) { return body.contains(word); });
        if (all)
            found.append(message);
    }
    return found;
}

} // namespace korvane
