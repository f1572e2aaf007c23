#pragma once

#include "core/common/local_time.h"

#include "korvane_app_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace korvane {

// The reading rules shared by the mirror's models. Absent keys and JSON null read as none
// everywhere. Text keys are strict (another type fails the whole object) or loose (another type
// reads as none), as each model's table says.
class KORVANE_APP_EXPORT MirrorJson {
public:
    // Text or none; any other type fails with MirrorFormatError naming the key.
    static std::optional<QString> strictText(const QJsonObject& object, QStringView key);
    // Text or none; any other type reads as none.
    static std::optional<QString> looseText(const QJsonObject& object, QStringView key);
    // Any number with its fraction cut toward zero; none for other types and for numbers outside
    // the 64-bit range.
    static std::optional<qint64> truncatedInteger(const QJsonValue& value);
    // An integer as JSON writes it (no fraction); none otherwise.
    static std::optional<qint64> integer(const QJsonValue& value);
    static std::optional<double> number(const QJsonValue& value);
    // True only for the JSON value true.
    static bool isTrue(const QJsonValue& value);
    // A mirror time (parseMirrorDate); a value that is not text fails with MirrorFormatError.
    static std::optional<QDateTime> date(
        const QJsonObject& object, QStringView key, const LocalTime& localTime);

    enum class Decoding { Ok, NotUtf8, NotJson };
    // Decodes strict UTF-8, then JSON (any value, not only objects and arrays) into `out`.
    static Decoding decode(const QByteArray& bytes, QJsonValue& out);
    // "текст не в кодировке UTF-8" or "это не JSON".
    static QString decodingText(Decoding decoding);
};

} // namespace korvane
