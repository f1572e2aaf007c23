#pragma once

#include "korvane_app_export.h"

#include <QString>

#include <optional>

namespace korvane {

// What a chat id names: the direct chat with one node ("dm:" and the node number in decimal) or
// a channel chat, whose key is the whole id (the lower-cased channel name). An immutable value.
class KORVANE_APP_EXPORT ChatTarget {
public:
    static ChatTarget direct(quint32 nodeNum);
    static ChatTarget channel(QString key);

    // "dm:" followed only by decimal digits of a 32-bit node number is a direct chat; anything
    // else ("dm:abc", "DM:42", "dm:-1", "dm:4294967296") is a channel key.
    static ChatTarget parse(const QString& chatId);

    bool isDirect() const { return m_nodeNum.has_value(); }
    // Only for a direct chat.
    quint32 nodeNum() const { return *m_nodeNum; }
    // Only for a channel chat.
    const QString& channelKey() const { return m_channelKey; }
    // The chat id this target is parsed from ("dm:42" or the channel key).
    QString chatId() const;

    friend bool operator==(const ChatTarget&, const ChatTarget&) = default;

private:
    ChatTarget() = default;

    std::optional<quint32> m_nodeNum;
    QString m_channelKey;
};

} // namespace korvane
