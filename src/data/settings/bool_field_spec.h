#pragma once

#include "data/settings/field_spec.h"

namespace korvane {

// A switch. Its value is a bool; nothing else is taken.
class KORVANE_APP_EXPORT BoolFieldSpec final : public FieldSpec {
public:
    explicit BoolFieldSpec(FieldBase base);

    Kind kind() const override { return Kind::boolean; }
    std::optional<QVariant> normalize(const QVariant& value) const override;
};

} // namespace korvane
