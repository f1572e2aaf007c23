#pragma once

#include "korvane_app_export.h"

#include <QByteArray>
#include <QJsonValue>
#include <QStringView>

namespace korvane {

// Writes one compact JSON object with its keys in the order they are added. QJsonObject sorts its
// keys, which stored forms with a fixed key order cannot use; values are written exactly as
// QJsonDocument writes them, so numbers and escapes read back the same way.
class KORVANE_APP_EXPORT JsonObjectWriter {
public:
    JsonObjectWriter& add(QStringView key, const QJsonValue& value);
    // A value that is already JSON text (a nested object written by another writer).
    JsonObjectWriter& addRaw(QStringView key, const QByteArray& json);

    QByteArray toJson() const;

    // The compact JSON text of one value; NaN and infinities are written as null.
    static QByteArray valueJson(const QJsonValue& value);

private:
    QByteArray m_members;
};

} // namespace korvane
