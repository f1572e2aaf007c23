/*
 * Turns a QVariant into a number by testing its stored type before converting anything. number()
 * gives a double and integer() a rounded, clamped qint64; both rely on the same three type tests,
 * so bools, texts and empty variants match none of them and are refused.
 */
#include "data/settings/field_values.h"

#include <QMetaType>

#include <algorithm>
#include <cmath>

namespace korvane::field_values {

namespace {

    bool isSignedInteger(int type)
    {
        switch (type) {
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::SChar:
            return true;
        default:
            return false;
        }
    }

    bool isUnsignedInteger(int type)
    {
        switch (type) {
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar:
            return true;
        default:
            return false;
        }
    }

    bool isFloatingPoint(int type) { return type == QMetaType::Double || type == QMetaType::Float; }

} // namespace

std::optional<double> number(const QVariant& value)
{
    const int type = value.typeId();
    if (isSignedInteger(type))
        return double(value.toLongLong());
    if (isUnsignedInteger(type))
        return double(value.toULongLong());
    if (isFloatingPoint(type))
        return value.toDouble();
    return std::nullopt;
}

// Needs min <= max, as std::clamp does.
std::optional<qint64> integer(const QVariant& value, qint64 min, qint64 max)
{
    const int type = value.typeId();
    if (isSignedInteger(type))
        return std::clamp(value.toLongLong(), min, max);
    if (isUnsignedInteger(type)) {
        const qulonglong raw = value.toULongLong();
        // Compared as unsigned before the cast, since a number above the qint64 range would turn
        // negative. A negative max is tested first because its own cast would give a huge limit.
        if (max < 0 || raw > qulonglong(max))
            return max;
        return std::clamp(qint64(raw), min, max);
    }
    if (!isFloatingPoint(type))
        return std::nullopt;
    const double raw = value.toDouble();
    if (!std::isfinite(raw))
        return std::nullopt;
    // Compared as doubles first, so that rounding never sees a number outside qint64.
    if (raw <= double(min))
        return min;
    // For the largest qint64, double(max) rounds up to 2^63, which llround could not return; >=
    // stops that value here.
    if (raw >= double(max))
        return max;
    return std::clamp(qint64(std::llround(raw)), min, max);
}

} // namespace korvane::field_values
