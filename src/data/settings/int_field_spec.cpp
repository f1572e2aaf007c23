/*
 * A whole-number form field: normalize() leaves reading, rounding and clamping to
 * field_values::integer() with the field's own limits, and describeKind() adds those limits and
 * the unit to the map.
 */
#include "data/settings/int_field_spec.h"

#include "data/settings/field_values.h"

using namespace Qt::StringLiterals;

namespace korvane {

IntFieldSpec::IntFieldSpec(FieldBase base, qint64 min, qint64 max, std::optional<QString> unit)
    : FieldSpec(std::move(base))
    , m_min(min)
    , m_max(max)
    , m_unit(std::move(unit))
{
}

std::optional<QVariant> IntFieldSpec::normalize(const QVariant& value) const
{
    const std::optional<qint64> number = field_values::integer(value, m_min, m_max);
    if (!number)
        return std::nullopt;
    return QVariant(*number);
}

void IntFieldSpec::describeKind(QVariantMap& out, const QVariantMap&) const
{
    out.insert(u"min"_s, m_min);
    out.insert(u"max"_s, m_max);
    // Without a unit the key is still present, holding an invalid QVariant.
    out.insert(u"unit"_s, m_unit ? QVariant(*m_unit) : QVariant());
}

} // namespace korvane
