/*
 * Writes report sections as JSON text by hand, because the order of sections and keys has to
 * survive. reportSectionsJson walks the two nested lists and places braces and commas, while
 * appendString and appendValue add the names and values to the same QByteArray. Duplicate names
 * are written as they come, without a check.
 */
#include "core/diagnostics/report_sections.h"

#include <cmath>
#include <string_view>

namespace korvane {

namespace {

    void appendHex4(QByteArray& out, char16_t unit)
    {
        static constexpr std::string_view digits = "0123456789abcdef";
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += digits[(unit >> shift) & 0xF];
    }

    // A JSON string in UTF-8; a lone surrogate, which has no UTF-8 form, is kept as an escape.
    void appendString(QByteArray& out, const QString& text)
    {
        out += '"';
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t unit = text.at(i).unicode();
            switch (unit) {
            case u'"':
                out += "\\\"";
                continue;
            case u'\\':
                out += "\\\\";
                continue;
            case u'\n':
                out += "\\n";
                continue;
            case u'\r':
                out += "\\r";
                continue;
            case u'\t':
                out += "\\t";
                continue;
            case u'\b':
                out += "\\b";
                continue;
            case u'\f':
                out += "\\f";
                continue;
            default:
                break;
            }
            // A surrogate pair must be converted as a whole, since neither half has a UTF-8 form
            // alone. The bound check keeps at(i + 1) inside a text that ends in a high surrogate.
            if (QChar::isHighSurrogate(unit) && i + 1 < size
                && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                out += QStringView(text).mid(i, 2).toUtf8();
                // The low half is already written; without this step the loop would add it again
                // as an escape.
                ++i;
            } else if (unit < 0x20 || QChar::isSurrogate(unit)) {
                // JSON forbids raw characters below 0x20, so those without a short escape above
                // end up here.
                appendHex4(out, unit);
            } else {
                out += QStringView(&unit, 1).toUtf8();
            }
        }
        out += '"';
    }

    void appendValue(QByteArray& out, const QVariant& value)
    {
        // Must precede the switch: an invalid QVariant would otherwise reach the default branch
        // and be written as an empty string.
        if (value.isNull()) {
            out += "null";
            return;
        }
        switch (value.typeId()) {
        case QMetaType::Bool:
            out += value.toBool() ? "true" : "false";
            return;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::SChar:
            out += QByteArray::number(value.toLongLong());
            return;
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar:
            out += QByteArray::number(value.toULongLong());
            return;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double number = value.toDouble();
            // JSON has no NaN or infinity, hence null. 17 significant digits are enough to read
            // the same double back, so 0.1 appears as 0.10000000000000001.
            out += std::isfinite(number) ? QByteArray::number(number, 'g', 17) : "null";
            return;
        }
        default:
            appendString(out, value.toString());
            return;
        }
    }

} // namespace

QByteArray reportSectionsJson(const ReportSections& sections)
{
    QByteArray out;
    out += '{';
    bool firstSection = true;
    for (const auto& [name, section] : sections) {
        // The old flag is tested and cleared in one step, so a comma precedes each section but the
        // first.
        if (!std::exchange(firstSection, false))
            out += ',';
        appendString(out, name);
        out += ":{";
        bool firstKey = true;
        for (const auto& [key, value] : section) {
            if (!std::exchange(firstKey, false))
                out += ',';
            appendString(out, key);
            out += ':';
            appendValue(out, value);
        }
        out += '}';
    }
    out += '}';
    return out;
}

} // namespace korvane
