#pragma once

#include "korvane_app_export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace korvane {

// A copy of one node's key pair: the node number, the keys as standard Base64 texts, when the
// copy was made and the node's long name then. The same record is one secure-storage entry and
// one element of a key file. The public key is always the one derived from the private key:
// a record read back never carries a public key of its own that could belong to another node.
// An immutable value.
class KORVANE_APP_EXPORT KeyBackup {
public:
    KeyBackup(quint32 num, QString pub, QString priv, QDateTime time,
        std::optional<QString> name = std::nullopt);

    // A backup of the key `privateKey` (Base64 of 32 bytes) made at `time`, with its derived
    // public key; none for any other text.
    static std::optional<KeyBackup> make(
        quint32 num, const QString& privateKey, std::optional<QString> name, QDateTime time);

    // The backup of one record's JSON text (UTF-8): an object with "num" (a whole number of
    // 32 bits), "priv" (a key), "time" (whole milliseconds of a representable date), optionally
    // "pub" and "name" (strings). None for anything else; never raises.
    static std::optional<KeyBackup> fromJson(QByteArrayView utf8);
    // The same for a record already parsed (an element of a key file). Whole numbers must have
    // been read with strict_json, so that 1.0 is not taken for 1.
    static std::optional<KeyBackup> fromJsonObject(const QJsonObject& record);

    // The record as compact JSON, keys in the order "num", "pub", "priv", "time", "name" (left
    // out without a name).
    QByteArray toJson() const;

    // The name and a blank when there is a non-empty name, then the node id in parentheses.
    QString label() const;

    quint32 num() const { return m_num; }
    const QString& pub() const { return m_pub; }
    const QString& priv() const { return m_priv; }
    const QDateTime& time() const { return m_time; }
    const std::optional<QString>& name() const { return m_name; }

    bool operator==(const KeyBackup&) const = default;

private:
    quint32 m_num;
    QString m_pub;
    QString m_priv;
    QDateTime m_time;
    std::optional<QString> m_name;
};

} // namespace korvane
