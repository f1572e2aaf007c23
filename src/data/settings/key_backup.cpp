#include "data/settings/key_backup.h"

#include "core/common/json_object_writer.h"
#include "core/common/local_time.h"
#include "core/common/strict_json.h"
#include "core/proto/mesh.h"
#include "data/settings/security_key.h"

#include <QJsonDocument>

#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The widest span QDateTime keeps valid is far wider; this keeps "time" to dates a person
    // could have made a backup on and a QDateTime can show (years 1 to 9999).
    constexpr qint64 earliestMs = -62135596800000LL;
    constexpr qint64 latestMs = 253402300799999LL;

    // The public key for a checked private key; none only if the key library fails.
    std::optional<QString> derivedPublic(const QByteArray& privateKey)
    {
        try {
            const std::optional<QByteArray> pub = SecurityKey::publicOf(privateKey);
            if (!pub)
                return std::nullopt;
            return SecurityKey::encode(*pub);
        } catch (...) {
            return std::nullopt;
        }
    }

} // namespace

KeyBackup::KeyBackup(
    quint32 num, QString pub, QString priv, QDateTime time, std::optional<QString> name)
    : m_num(num)
    , m_pub(std::move(pub))
    , m_priv(std::move(priv))
    , m_time(std::move(time))
    , m_name(std::move(name))
{
}

std::optional<KeyBackup> KeyBackup::make(
    quint32 num, const QString& privateKey, std::optional<QString> name, QDateTime time)
{
    const std::optional<QByteArray> key = SecurityKey::decode(privateKey);
    if (!key)
        return std::nullopt;
    std::optional<QString> pub = derivedPublic(*key);
    if (!pub)
        return std::nullopt;
    return KeyBackup(num, std::move(*pub), privateKey, std::move(time), std::move(name));
}

std::optional<KeyBackup> KeyBackup::fromJson(QByteArrayView utf8)
{
    const QJsonDocument document = strict_json::parse(utf8);
    if (!document.isObject())
        return std::nullopt;
    return fromJsonObject(document.object());
}

std::optional<KeyBackup> KeyBackup::fromJsonObject(const QJsonObject& record)
{
    const QJsonValue priv = record.value(u"priv"_s);
    if (!priv.isString())
        return std::nullopt;
    const std::optional<QByteArray> key = SecurityKey::decode(priv.toString());
    if (!key)
        return std::nullopt;

    // A number outside 32 bits would name another node once cut down.
    const std::optional<qint64> num = strict_json::integer(record.value(u"num"_s));
    if (!num || *num < 0 || *num > qint64(std::numeric_limits<quint32>::max()))
        return std::nullopt;

    const QJsonValue pub = record.value(u"pub"_s);
    if (!pub.isUndefined() && !pub.isString())
        return std::nullopt;

    const std::optional<qint64> ms = strict_json::integer(record.value(u"time"_s));
    if (!ms || *ms < earliestMs || *ms > latestMs)
        return std::nullopt;
    const QDateTime time = LocalTime::system().toLocal(*ms);
    if (!time.isValid())
        return std::nullopt;

    const QJsonValue name = record.value(u"name"_s);
    if (!name.isUndefined() && !name.isString())
        return std::nullopt;

    // The file's own "pub" may belong to another key (edited or damaged by hand); a restored
    // backup must show the public key the radio will derive.
    std::optional<QString> derived = derivedPublic(*key);
    if (!derived)
        return std::nullopt;
    return KeyBackup(quint32(*num), std::move(*derived), priv.toString(), time,
        name.isString() ? std::optional<QString>(name.toString()) : std::nullopt);
}

QByteArray KeyBackup::toJson() const
{
    JsonObjectWriter writer;
    writer.add(u"num", qint64(m_num))
        .add(u"pub", m_pub)
        .add(u"priv", m_priv)
        .add(u"time", m_time.toMSecsSinceEpoch());
    if (m_name)
        writer.add(u"name", *m_name);
    return writer.toJson();
}

QString KeyBackup::label() const
{
    const QString id = u"("_s + proto::nodeIdString(m_num) + u")"_s;
    if (m_name && !m_name->isEmpty())
        return *m_name + u" "_s + id;
    return id;
}

} // namespace korvane
