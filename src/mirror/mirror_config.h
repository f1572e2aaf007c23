#pragma once

#include "korvane_app_export.h"

#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace korvane {

// The mirror the user chose: whether it is on and its address as typed. There is no built-in
// address; without a usable one the mirror is inactive. An immutable value.
struct KORVANE_APP_EXPORT MirrorConfig {
    bool enabled = false;
    QString address {};

    bool operator==(const MirrorConfig&) const = default;

    // The settings that hold the two fields.
    static QString enabledKey(); // "mirror.enabled"
    static QString addressKey(); // "mirror.address"
    // Enabled exactly when "mirror.enabled" is "true"; the address is "mirror.address", empty
    // when missing.
    static MirrorConfig fromSettings(const QMap<QString, QString>& settings);

    // normalizeMirrorUrl of the address.
    std::optional<QUrl> baseUrl() const;
    // Enabled with a usable address.
    bool active() const;
    // The feed: the base address with "ws" for "http" and "wss" otherwise, the path "/ws" and
    // "history=1"; none without a base address.
    std::optional<QUrl> webSocketUrl() const;
};

// The base address of what the user typed: trimmed, "https://" added when no scheme is written,
// only http and https with a host; the result keeps the scheme, the host and a written port and
// drops path, query, fragment and user information. None for anything else.
KORVANE_APP_EXPORT std::optional<QUrl> normalizeMirrorUrl(QStringView address);

// The mirror's web page of one message's relays ("/relay/" and the mirror message id); none when
// the mirror is off or its address unusable.
KORVANE_APP_EXPORT std::optional<QUrl> relayMapUrl(const MirrorConfig& config, qint64 messageId);

} // namespace korvane
