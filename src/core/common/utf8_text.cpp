/*
 * Walks UTF-16 text one code point at a time and adds up UTF-8 sizes. A helper measures the code
 * point at an index; the full count and the prefix search both move on by the units it reports,
 * and truncation cuts where the prefix search stopped.
 */
#include "core/common/utf8_text.h"

namespace korvane::utf8 {

namespace {

    // The UTF-8 length of the code point that starts at `index` and how many UTF-16 units it
    // takes.
    struct CodePoint {
        qsizetype bytes = 0;
        qsizetype units = 0;
    };

    CodePoint codePointAt(QStringView text, qsizetype index)
    {
        const char16_t unit = text[index].unicode();
        if (unit < 0x80)
            return { 1, 1 };
        if (unit < 0x800)
            return { 2, 1 };
        // The bounds check keeps a high surrogate at the very end from reading past the text; like
        // other lone surrogates it falls through to 3 bytes.
        if (QChar::isHighSurrogate(unit) && index + 1 < text.size()
            && QChar::isLowSurrogate(text[index + 1].unicode()))
            return { 4, 2 };
        return { 3, 1 };
    }

} // namespace

qsizetype length(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype index = 0; index < text.size();) {
        const CodePoint point = codePointAt(text, index);
        bytes += point.bytes;
        index += point.units;
    }
    return bytes;
}

QString truncated(QStringView text, qsizetype maxBytes)
{
    return text.first(fittingPrefix(text, maxBytes)).toString();
}

qsizetype fittingPrefix(QStringView text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype index = 0;
    while (index < text.size()) {
        const CodePoint point = codePointAt(text, index);
        // Stops at the first code point that does not fit, even if a shorter one follows: with a
        // limit of 5, a two-byte letter and then a four-byte emoji would make 6, so the result is
        // 1.
        if (bytes + point.bytes > maxBytes)
            break;
        bytes += point.bytes;
        index += point.units;
    }
    return index;
}

} // namespace korvane::utf8
