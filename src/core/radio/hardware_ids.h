#pragma once

#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace korvane {

// The identifiers of the connected radio side by side (node number, MAC address, device id,
// firmware, hardware model) as ten label/value rows, for the settings dialog that shows them and
// copies them as text. A plain value built from the radio session's current records; any of
// them may be missing, and every row says so in words instead of failing.
class KORVANE_APP_EXPORT HardwareIds {
public:
    using Row = QPair<QString, QString>;

    HardwareIds() = default;
    HardwareIds(std::optional<meshtastic::MyNodeInfo> myInfo, std::optional<meshtastic::User> user,
        std::optional<meshtastic::DeviceMetadata> metadata, std::optional<QString> connection);

    const std::optional<meshtastic::MyNodeInfo>& myInfo() const { return m_myInfo; }
    const std::optional<meshtastic::User>& user() const { return m_user; }
    const std::optional<meshtastic::DeviceMetadata>& metadata() const { return m_metadata; }
    // The endpoint kind's name and the target's title joined by " · "; absent without a target.
    const std::optional<QString>& connection() const { return m_connection; }

    // The ten rows (label, value) in display order.
    QList<Row> rows() const;
    // Every row as "label: value", joined by line feeds, without one after the last.
    QString asText() const;

    // Every byte as two lower-case hexadecimal digits, joined by `separator`.
    static QString hex(QByteArrayView bytes, const QString& separator = {});

private:
    std::optional<meshtastic::MyNodeInfo> m_myInfo;
    std::optional<meshtastic::User> m_user;
    std::optional<meshtastic::DeviceMetadata> m_metadata;
    std::optional<QString> m_connection;
};

} // namespace korvane
