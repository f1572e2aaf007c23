#include "features/settings/section/number_entry.h"

#include <QLocale>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    // The end of the run of ASCII digits starting at `at`.
    qsizetype digitsFrom(QStringView text, qsizetype at)
    {
        while (at < text.size() && isDigit(text[at]))
            ++at;
        return at;
    }

} // namespace

std::optional<qint64> NumberEntry::parseInteger(QStringView text)
{
    qsizetype at = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        at = 1;
    }
    if (at == text.size() || digitsFrom(text, at) != text.size())
        return std::nullopt;
    // Accumulated as a negative number, whose range reaches one further than the positive one.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; at < text.size(); ++at) {
        const int digit = text[at].unicode() - u'0';
        if (value < (lowest + digit) / 10) {
            value = lowest;
            break;
        }
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    return value == lowest ? std::numeric_limits<qint64>::max() : -value;
}

std::optional<double> NumberEntry::parseReal(QStringView text)
{
    QString plain = text.toString();
    plain.replace(u',', u'.');
    const QStringView view(plain);
    qsizetype at = 0;
    if (at < view.size() && (view[at] == u'+' || view[at] == u'-'))
        ++at;
    const qsizetype whole = digitsFrom(view, at);
    const bool hasWhole = whole > at;
    at = whole;
    if (at < view.size() && view[at] == u'.') {
        const qsizetype fraction = digitsFrom(view, at + 1);
        if (!hasWhole || fraction == at + 1)
            return std::nullopt;
        at = fraction;
    } else if (!hasWhole) {
        return std::nullopt;
    }
    if (at < view.size() && (view[at] == u'e' || view[at] == u'E')) {
        ++at;
        if (at < view.size() && (view[at] == u'+' || view[at] == u'-'))
            ++at;
        const qsizetype exponent = digitsFrom(view, at);
        if (exponent == at)
            return std::nullopt;
        at = exponent;
    }
    if (at != view.size())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(view, &ok);
    // A value out of range, too large or too small ("1e-400"), fails to convert.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString NumberEntry::realText(double value)
{
    if (std::isfinite(value) && value == std::round(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool NumberEntry::keepsText(QStringView shown, QStringView current, bool numeric)
{
    if (shown == current)
        return true;
    if (!numeric)
        return false;
    const std::optional<double> typed = parseReal(shown);
    const std::optional<double> held = parseReal(current);
    return typed && held && *typed == *held;
}

} // namespace korvane
