#include "core/common/decimal_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {

QString decimalText(double value, int decimals, QChar separator)
{
    if (std::isnan(value))
        return u"nan"_s;
    if (std::isinf(value))
        return value < 0 ? u"-inf"_s : u"inf"_s;
    decimals = std::clamp(decimals, 0, 20);

    // Every double's decimal expansion ends within 1074 fraction digits, so printing that many
    // is exact, with no rounding of its own. Then the first dropped digit decides: a tie rounds
    // up in magnitude like anything above it.
    constexpr int exactDecimals = 1074;
    std::array<char, 1500> buffer {};
    const double magnitude = std::fabs(value);
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
        std::chars_format::fixed, exactDecimals);
    if (error != std::errc())
        return QString::number(value, 'f', decimals);

    const char* point = std::find(buffer.data(), end, '.');
    const char next = point[decimals + 1];
    QByteArray digits(buffer.data(),
        decimals == 0 ? point - buffer.data() : point - buffer.data() + 1 + decimals);
    if (next >= '5') {
        // Carry through the kept digits, growing the integer part when it overflows ("9.96" at
        // one decimal gives "10.0").
        qsizetype i = digits.size() - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '.')
                continue;
            if (digits[i] == '9') {
                digits[i] = '0';
                continue;
            }
            ++digits[i];
            break;
        }
        if (i < 0)
            digits.prepend('1');
    }

    QString text = QString::fromLatin1(digits);
    if (separator != u'.')
        text.replace(u'.', separator);
    // The sign is the value's, even where the digits round to zero: -0.04 at one decimal is
    // "-0.0".
    if (std::signbit(value) && value != 0)
        text.prepend(u'-');
    return text;
}

} // namespace korvane
