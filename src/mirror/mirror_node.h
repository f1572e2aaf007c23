#pragma once

#include "core/common/local_time.h"

#include "korvane_app_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace korvane {

// One node as the mirror service reports it (node list, single node, feed update). Each field is
// the JSON key of the same name; a missing key reads as none.
struct KORVANE_APP_EXPORT MirrorNode {
    // "node_id", normally "!" and eight hexadecimal digits.
    QString nodeId {};
    std::optional<QString> longName {};
    std::optional<QString> shortName {};
    std::optional<qint64> hwModel {};
    std::optional<double> lastLat {};
    std::optional<double> lastLon {};
    bool positionCorrected = false;
    std::optional<QDateTime> positionAt {};
    std::optional<double> lastGoodLat {};
    std::optional<double> lastGoodLon {};
    std::optional<QDateTime> lastGoodAt {};
    std::optional<QDateTime> lastSeenAt {};
    std::optional<qint64> batteryLevel {};
    std::optional<double> lastSnr {};
    std::optional<QString> modemPreset {};
    std::optional<QString> firmwareVersion {};
    // As given: 64 hexadecimal digits or base64.
    std::optional<QString> publicKey {};

    bool operator==(const MirrorNode&) const = default;

    // The 32 key bytes of `publicKey` (64 hexadecimal digits in either case, or base64 of
    // exactly 32 bytes); none for anything else.
    std::optional<QByteArray> publicKeyBytes() const;

    // None unless `value` is an object whose "node_id" is text. Fails with MirrorFormatError when
    // a name, the key or a time is present with the wrong type.
    static std::optional<MirrorNode> tryParse(
        const QJsonValue& value, const LocalTime& localTime = LocalTime::system());
};

} // namespace korvane
