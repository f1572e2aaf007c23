#pragma once

#include "korvane_app_export.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace korvane {

// One picture this installation put on the image service: its id, the link to share, the token
// that deletes it and when the service drops it. The same JSON form comes from the service and
// is kept in the upload record. An immutable value.
struct KORVANE_APP_EXPORT UploadedImage {
    QString id;
    QString url;
    QString deleteToken;
    // UTC.
    QDateTime expiresAt;

    friend bool operator==(const UploadedImage&, const UploadedImage&) = default;

    // "id", "url", "delete_token" (texts) and "expires_at" (ISO-8601 with its offset; without one
    // it is read as UTC), all required; none for anything else.
    static std::optional<UploadedImage> fromJson(const QJsonValue& value);
    // The same keys, "expires_at" in UTC.
    QJsonObject toJson() const;
};

} // namespace korvane
