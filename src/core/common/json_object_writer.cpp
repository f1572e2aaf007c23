#include "core/common/json_object_writer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace korvane {

JsonObjectWriter& JsonObjectWriter::add(QStringView key, const QJsonValue& value)
{
    return addRaw(key, valueJson(value));
}

JsonObjectWriter& JsonObjectWriter::addRaw(QStringView key, const QByteArray& json)
{
    if (!m_members.isEmpty())
        m_members += ',';
    m_members += valueJson(key.toString());
    m_members += ':';
    m_members += json;
    return *this;
}

QByteArray JsonObjectWriter::toJson() const { return '{' + m_members + '}'; }

QByteArray JsonObjectWriter::valueJson(const QJsonValue& value)
{
    // A one-element array is the smallest document that can hold any value; its brackets are
    // the first and last bytes of the compact text.
    const QByteArray array = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace korvane
