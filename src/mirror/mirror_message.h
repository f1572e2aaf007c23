#pragma once

#include "core/common/local_time.h"
#include "mirror/mirror_relay.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// One channel message as the mirror service reports it (feed and history pages). Each field is
// the JSON key of the same name; a missing key reads as none.
struct KORVANE_APP_EXPORT MirrorMessage {
    // "id": the mirror's own message id.
    qint64 id = 0;
    // "from_id": the sender's node id, normally "!" and eight hexadecimal digits.
    QString fromId {};
    std::optional<qint64> packetId {};
    std::optional<QString> toId {};
    std::optional<QString> text {};
    std::optional<qint64> replyToPacketId {};
    // Not 0 marks a reaction.
    std::optional<qint64> emoji {};
    std::optional<double> snr {};
    std::optional<qint64> rssi {};
    // The channel name.
    std::optional<QString> channel {};
    std::optional<QDateTime> receivedAt {};
    std::optional<QDateTime> sentAt {};
    std::optional<QString> shortName {};
    std::optional<QString> longName {};
    bool isBot = false;
    QList<MirrorRelay> relays {};

    bool operator==(const MirrorMessage&) const = default;

    // None unless `value` is an object whose "id" is an integer and whose "from_id" is text.
    // Fails with MirrorFormatError when a text key, a time or a relay's node id is present with
    // the wrong type.
    static std::optional<MirrorMessage> tryParse(
        const QJsonValue& value, const LocalTime& localTime = LocalTime::system());
    // Every element of an array through tryParse, unreadable ones skipped; not an array gives
    // an empty list.
    static QList<MirrorMessage> listFromJson(
        const QJsonValue& value, const LocalTime& localTime = LocalTime::system());
};

} // namespace korvane
