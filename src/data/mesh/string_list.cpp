/*
 * Reads and writes a list of texts as a JSON array held in one string, going through UTF-8 because
 * Qt's JSON parser and writer work on bytes.
 */
#include "data/mesh/string_list.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace korvane {

QStringList decodeStringList(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return {};
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    // A valid document can still hold an object, so the array check is needed besides the parse
    // error.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QStringList result;
    const QJsonArray items = document.array();
    for (const auto& item : items) {
        // Without this check a number or null in the array would become an empty text in the
        // result.
        if (item.isString())
            result.append(item.toString());
    }
    return result;
}

QString encodeStringList(const QStringList& texts)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
}

} // namespace korvane
