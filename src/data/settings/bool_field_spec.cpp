/*
 * Accepts a QVariant only if it already holds a bool; a number 1 or text "true" yields nothing.
 */
#include "data/settings/bool_field_spec.h"

namespace korvane {

BoolFieldSpec::BoolFieldSpec(FieldBase base)
    : FieldSpec(std::move(base))
{
}

std::optional<QVariant> BoolFieldSpec::normalize(const QVariant& value) const
{
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value;
}

} // namespace korvane
