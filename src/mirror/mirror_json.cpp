/*
 * Decodes raw bytes into a JSON value and reads single fields under rules of differing strictness.
 * On a wrong type strictText throws, and so does date, which reads through it; the other readers
 * answer none or false. decode checks the encoding first and the syntax second, and reports the
 * outcome as a Decoding value that decodingText puts into words.
 */
#include "mirror/mirror_json.h"

#include "mirror/mirror_date.h"
#include "mirror/mirror_format_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>
#include <QVariant>

#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Lets strictText treat a missing key and an explicit null alike, as no value.
    bool isNone(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

    // 2^63: the first double outside qint64.
    constexpr double int64Limit = 9223372036854775808.0;

} // namespace

std::optional<QString> MirrorJson::strictText(const QJsonObject& object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (isNone(value))
        return std::nullopt;
    if (!value.isString())
        throw MirrorFormatError::notText(key);
    return value.toString();
}

std::optional<QString> MirrorJson::looseText(const QJsonObject& object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> MirrorJson::truncatedInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Tried first because a double holds whole numbers exactly only up to 2^53; a larger id would
    // lose its last digits.
    if (const std::optional<qint64> exact = integer(value))
        return exact;
    const double truncated = std::trunc(value.toDouble());
    // The cast below is undefined outside the range of qint64. -2^63 itself fits and 2^63 does
    // not, hence "<" on one side and ">=" on the other. In range, 7.9 gives 7 and -7.9 gives -7.
    if (!std::isfinite(truncated) || truncated >= int64Limit || truncated < -int64Limit)
        return std::nullopt;
    return qint64(truncated);
}

std::optional<qint64> MirrorJson::integer(const QJsonValue& value)
{
    // Qt keeps JSON integers that fit 64 bits as integers and everything else as doubles.
    if (!value.isDouble() || value.toVariant().typeId() != QMetaType::LongLong)
        return std::nullopt;
    return value.toInteger();
}

std::optional<double> MirrorJson::number(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

bool MirrorJson::isTrue(const QJsonValue& value) { return value.isBool() && value.toBool(); }

std::optional<QDateTime> MirrorJson::date(
    const QJsonObject& object, QStringView key, const LocalTime& localTime)
{
    // A value that is not text throws, while text that is not a date gives none.
    const std::optional<QString> text = strictText(object, key);
    if (!text)
        return std::nullopt;
    return parseMirrorDate(*text, localTime);
}

// `out` is written only when the result is Ok; otherwise it keeps its earlier value.
MirrorJson::Decoding MirrorJson::decode(const QByteArray& bytes, QJsonValue& out)
{
    // Stateless makes a sequence cut off at the end an error, instead of a state kept for more
    // input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs when its result is taken.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return Decoding::NotUtf8;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        out = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        return Decoding::Ok;
    }
    // Qt reads only objects and arrays at the top; a lone number, text, boolean or null is still
    // JSON, read as the one element of an array.
    const QByteArray trimmed = bytes.trimmed();
    // Text that opens a bracket has already failed as an object or array, so wrapping is not
    // tried.
    if (trimmed.startsWith('{') || trimmed.startsWith('['))
        return Decoding::NotJson;
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + trimmed + ']', &error);
    // The count matters: "1,2" would wrap into a valid array of two, and empty input into one of
    // none.
    if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1)
        return Decoding::NotJson;
    out = wrapped.array().first();
    return Decoding::Ok;
}

// Ok has no text and gives an empty string.
QString MirrorJson::decodingText(Decoding decoding)
{
    switch (decoding) {
    case Decoding::NotUtf8:
        return u"текст не в кодировке UTF-8"_s;
    case Decoding::NotJson:
        return u"это не JSON"_s;
    case Decoding::Ok:
        break;
    }
    return {};
}

} // namespace korvane
