/*
 * Parses JSON in three steps: the bytes are checked as UTF-8, a scanner puts fraction and exponent
 * numbers in quotes, and Qt parses the rewritten copy. The integer reader depends on that
 * rewriting: given a document that Qt parsed directly, it could not tell 1.0 from 1.
 */
#include "core/common/strict_json.h"

#include <QStringDecoder>
#include <QVariant>

namespace korvane::strict_json {

namespace {

    bool isNumberChar(char c)
    {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    }

    bool isValidUtf8(QByteArrayView bytes)
    {
        // Stateless makes a sequence cut off at the end of the input an error instead of keeping
        // it for a next call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() only returns a lazy result; converting it to QString runs the decoder and sets
        // the error flag, so this must stay before hasError().
        const QString text = decoder.decode(bytes);
        return !decoder.hasError();
    }

    // `utf8` with every number token that is not written as a whole number put in quotes. Only
    // the string boundaries are tracked; whatever else is wrong is left for the parser.
    QByteArray quoteRealNumbers(QByteArrayView utf8)
    {
        QByteArray out;
        // Each quoted number adds two bytes, so the 16 spare ones cover eight numbers; with more
        // of them the array grows by itself.
        out.reserve(utf8.size() + 16);
        bool inString = false;
        qsizetype i = 0;
        while (i < utf8.size()) {
            const char c = utf8[i];
            if (inString) {
                out += c;
                // The escaped character is copied together with its backslash, so the quote in \"
                // does not end the string and digits after it stay untouched.
                if (c == '\\' && i + 1 < utf8.size()) {
                    out += utf8[i + 1];
                    i += 2;
                    continue;
                }
                if (c == '"')
                    inString = false;
                ++i;
                continue;
            }
            if (c == '"') {
                inString = true;
                out += c;
                ++i;
                continue;
            }
            // A token starts at a minus sign or a digit and runs on over the characters
            // isNumberChar() accepts: 1.5e3 leaves as "1.5e3" in quotes, -15 as it was.
            if (c == '-' || (c >= '0' && c <= '9')) {
                qsizetype end = i;
                bool whole = true;
                while (end < utf8.size() && isNumberChar(utf8[end])) {
                    if (utf8[end] == '.' || utf8[end] == 'e' || utf8[end] == 'E')
                        whole = false;
                    ++end;
                }
                const QByteArrayView token = utf8.sliced(i, end - i);
                if (whole) {
                    out += token;
                } else {
                    out += '"';
                    out += token;
                    out += '"';
                }
                i = end;
                continue;
            }
            out += c;
            ++i;
        }
        return out;
    }

} // namespace

QJsonDocument parse(QByteArrayView utf8)
{
    if (!isValidUtf8(utf8))
        return {};
    QJsonParseError error {};
    QJsonDocument document = QJsonDocument::fromJson(quoteRealNumbers(utf8), &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    return document;
}

std::optional<qint64> integer(const QJsonValue& value)
{
    // isDouble() holds for whole numbers too; what parse() has quoted is a string and stops here.
    if (!value.isDouble())
        return std::nullopt;
    // Whole numbers beyond 64 bits arrive as doubles.
    const QVariant variant = value.toVariant();
    // For example, 9223372036854775808 is one more than qint64 can hold, so its variant is a
    // double and is refused rather than rounded.
    if (variant.typeId() != QMetaType::LongLong)
        return std::nullopt;
    return variant.toLongLong();
}

} // namespace korvane::strict_json
