#include "core/images/uploaded_image.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    std::optional<QString> text(const QJsonObject& object, QStringView key)
    {
        const QJsonValue value = object.value(key);
        if (!value.isString())
            return std::nullopt;
        return value.toString();
    }

} // namespace

std::optional<UploadedImage> UploadedImage::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    auto id = text(object, u"id");
    auto url = text(object, u"url");
    auto token = text(object, u"delete_token");
    auto expires = text(object, u"expires_at");
    if (!id || !url || !token || !expires)
        return std::nullopt;
    QDateTime time = QDateTime::fromString(*expires, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    // The service speaks UTC; a time written without an offset must not turn into local time.
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeZone(QTimeZone::utc());
    return UploadedImage { std::move(*id), std::move(*url), std::move(*token), time.toUTC() };
}

QJsonObject UploadedImage::toJson() const
{
    const QDateTime utc = expiresAt.toUTC();
    return QJsonObject {
        { u"id"_s, id },
        { u"url"_s, url },
        { u"delete_token"_s, deleteToken },
        { u"expires_at"_s, utc.toString(utc.time().msec() == 0 ? Qt::ISODate : Qt::ISODateWithMs) },
    };
}

} // namespace korvane
