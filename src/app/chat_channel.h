#pragma once

#include "data/database/channels_table.h"

#include "korvane_app_export.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

// One entry of the chat list's channels: a channel of the radio, or a channel key known only
// from stored messages (no slot, never primary).
struct KORVANE_APP_EXPORT ChatChannel {
    // The lower-cased title; also the chat id.
    QString key;
    // The channel's name as stored, the preset name for an unnamed primary channel, or the key.
    QString title;
    // The slot on the radio; none for a key known only from messages.
    std::optional<qint64> index;
    bool primary = false;

    friend bool operator==(const ChatChannel&, const ChatChannel&) = default;

    // The radio's channels in slot order (disabled and untitled ones left out), then every
    // message key that is neither hidden nor already listed, in ascending text order. Hiding
    // never removes a radio channel.
    static QList<ChatChannel> list(const QList<MeshChannel>& channels, const QString& presetName,
        const QStringList& messageKeys, const QSet<QString>& hidden);
};

} // namespace korvane
