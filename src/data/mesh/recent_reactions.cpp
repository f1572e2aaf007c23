/*
 * Maintains the list of recent reactions and tops it up with defaults to fill the menu row.
 */
#include "data/mesh/recent_reactions.h"

#include "data/mesh/string_list.h"

using namespace Qt::StringLiterals;

namespace korvane {

const QStringList& defaultQuickReactions()
{
    static const QStringList reactions = { u"\U0001F44D"_s, u"\u2764\uFE0F"_s, u"\U0001F602"_s,
        u"\U0001F62E"_s, u"\U0001F622"_s, u"\U0001F44E"_s, u"\U0001F525"_s, u"\U0001F44F"_s,
        u"\U0001F64F"_s, u"\U0001F91D"_s, u"\U0001F44B"_s };
    return reactions;
}

QStringList useReaction(const QStringList& recent, const QString& emoji)
{
    // Putting the emoji first and skipping it below moves a known one to the front without a
    // duplicate; when a new one joins a full list, the oldest drops off.
    QStringList result { emoji };
    for (const QString& item : recent) {
        if (result.size() >= quickReactionCount)
            break;
        if (item != emoji)
            result.append(item);
    }
    return result;
}

QStringList parseRecentReactions(const std::optional<QString>& stored)
{
    QStringList result = decodeStringList(stored);
    // Qt compares a null string equal to an empty one, so this removes both.
    result.removeAll(QString());
    return result;
}

QStringList quickReactions(const QStringList& recent)
{
    QStringList result = recent.mid(0, quickReactionCount);
    for (const QString& reaction : defaultQuickReactions()) {
        if (result.size() >= quickReactionCount)
            break;
        // With 3 recent reactions, one of them a default, 8 of the other 10 defaults fill the row
        // to 11.
        if (!recent.contains(reaction))
            result.append(reaction);
    }
    return result;
}

} // namespace korvane
