#pragma once

#include "korvane_app_export.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// One node that the mirror says relayed a message. Only its node id is used.
struct KORVANE_APP_EXPORT MirrorRelay {
    // "node_id" as the mirror writes it, normally "!" and eight hexadecimal digits.
    std::optional<QString> nodeId {};

    bool operator==(const MirrorRelay&) const = default;

    // Fails with MirrorFormatError when "node_id" is present and not text.
    static MirrorRelay fromJson(const QJsonObject& object);
    // A relay list: a JSON array, or a non-empty text holding a JSON array; anything else is
    // empty. Elements that are not objects are skipped.
    static QList<MirrorRelay> listFromJson(const QJsonValue& value);
};

} // namespace korvane
