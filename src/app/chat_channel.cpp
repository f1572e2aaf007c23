/*
 * Builds the channel entries of the chat list in two passes, radio channels first and leftover
 * message keys second, joined by the set of keys already listed.
 */
#include "app/chat_channel.h"

#include <algorithm>

namespace korvane {

namespace {
    constexpr qint64 disabledRole = 0;
    constexpr qint64 primaryRole = 1;
} // namespace

QList<ChatChannel> ChatChannel::list(const QList<MeshChannel>& channels, const QString& presetName,
    const QStringList& messageKeys, const QSet<QString>& hidden)
{
    QList<ChatChannel> result;
    QSet<QString> listed;
    for (const MeshChannel& channel : channels) {
        if (channel.role() == disabledRole)
            continue;
        const bool primary = channel.role() == primaryRole;
        const QString title
            = !channel.name().isEmpty() ? channel.name() : (primary ? presetName : QString());
        if (title.isEmpty())
            continue;
        // A channel "Alpha" gets the key "alpha", so a message key "alpha" adds no second entry.
        const QString key = title.toLower();
        result.append({ key, title, channel.index(), primary });
        listed.insert(key);
    }
    QStringList extra = messageKeys;
    std::sort(extra.begin(), extra.end());
    for (const QString& key : extra) {
        if (key.isEmpty() || hidden.contains(key) || listed.contains(key))
            continue;
        result.append({ key, key, std::nullopt, false });
        // Also drops a key that messageKeys holds twice.
        listed.insert(key);
    }
    return result;
}

} // namespace korvane
