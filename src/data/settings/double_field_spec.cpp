/*
 * Implements a form field for a real number: normalize brings input into the range and
 * describeKind reports the limits and unit.
 */
#include "data/settings/double_field_spec.h"

#include "data/settings/field_values.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {

DoubleFieldSpec::DoubleFieldSpec(
    FieldBase base, double min, double max, std::optional<QString> unit)
    : FieldSpec(std::move(base))
    , m_min(min)
    , m_max(max)
    , m_unit(std::move(unit))
{
}

std::optional<QVariant> DoubleFieldSpec::normalize(const QVariant& value) const
{
    const std::optional<double> number = field_values::number(value);
    // Must come before the clamp, which would turn an infinity into a bound and let NaN through.
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return QVariant(std::clamp(*number, m_min, m_max));
}

void DoubleFieldSpec::describeKind(QVariantMap& out, const QVariantMap&) const
{
    out.insert(u"min"_s, m_min);
    out.insert(u"max"_s, m_max);
    // Without a unit the key is still present, holding an invalid QVariant.
    out.insert(u"unit"_s, m_unit ? QVariant(*m_unit) : QVariant());
}

} // namespace korvane
