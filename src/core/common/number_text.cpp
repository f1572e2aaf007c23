#include "core/common/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr int maxDecimals = 340;
    // Sign, the 309 integer digits of the largest double, separator, fraction digits.
    constexpr std::size_t bufferSize = 1 + 309 + 1 + maxDecimals + 8;

    int clampDecimals(int decimals) { return std::clamp(decimals, 0, maxDecimals); }

    // True when `value` lies exactly halfway between two neighbours with `decimals` fraction
    // digits. Written as m · 2^e with m odd, value · 10^d · 2 = m · 5^d · 2^(e + d + 1) is an
    // odd integer exactly when e = −(d + 1); m · 5^d is odd whatever d is.
    bool isExactTie(double value, int decimals)
    {
        if (value == 0 || !std::isfinite(value))
            return false;
        int exponent = 0;
        const double fraction = std::frexp(std::abs(value), &exponent);
        auto mantissa
            = static_cast<std::uint64_t>(std::ldexp(fraction, std::numeric_limits<double>::digits));
        exponent -= std::numeric_limits<double>::digits;
        while ((mantissa & 1U) == 0) {
            mantissa >>= 1U;
            ++exponent;
        }
        return exponent == -(decimals + 1);
    }

    // Fixed notation in the C locale, correctly rounded. to_chars rounds an exact tie to even;
    // the neighbour one step further from zero is no tie and rounds the way wanted.
    std::string_view fixedDigits(std::array<char, bufferSize>& buffer, double value, int decimals)
    {
        if (isExactTie(value, decimals))
            value = std::nextafter(
                value, std::copysign(std::numeric_limits<double>::infinity(), value));
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
            std::chars_format::fixed, decimals);
        // The buffer holds the longest fixed form of any double, so this cannot fail.
        Q_ASSERT(result.ec == std::errc());
        return { buffer.data(), std::size_t(result.ptr - buffer.data()) };
    }

} // namespace

double roundHalfAwayFromZero(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    std::array<char, bufferSize> buffer {};
    const std::string_view digits = fixedDigits(buffer, value, clampDecimals(decimals));
    double rounded = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), rounded);
    // Adding 0 turns a rounded -0 into 0.
    return rounded + 0.0;
}

QString formatDecimal(double value, int decimals, QChar separator)
{
    if (std::isnan(value))
        return u"NaN"_s;
    if (std::isinf(value))
        return value > 0 ? u"∞"_s : u"-∞"_s;
    std::array<char, bufferSize> buffer {};
    std::string_view digits = fixedDigits(buffer, value, clampDecimals(decimals));
    if (digits.starts_with('-') && digits.find_first_not_of("0.", 1) == std::string_view::npos) {
        digits.remove_prefix(1);
    }
    QString text = QString::fromLatin1(digits.data(), qsizetype(digits.size()));
    const qsizetype point = text.indexOf(u'.');
    if (point >= 0)
        text[point] = separator;
    return text;
}

std::optional<double> parseFiniteDecimal(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace korvane
