#pragma once

#include "data/settings/field_spec.h"

namespace korvane {

// A real number within [min, max], with an optional unit. Its value is a double, clamped into the
// range. NaN and infinities are refused (normalize gives none), so the form keeps its last value:
// they stand for no number at all, and a radio would take them as garbage.
class KORVANE_APP_EXPORT DoubleFieldSpec final : public FieldSpec {
public:
    DoubleFieldSpec(FieldBase base, double min, double max, std::optional<QString> unit = {});

    Kind kind() const override { return Kind::real; }
    double min() const { return m_min; }
    double max() const { return m_max; }
    const std::optional<QString>& unit() const { return m_unit; }

    std::optional<QVariant> normalize(const QVariant& value) const override;

protected:
    void describeKind(QVariantMap& out, const QVariantMap& values) const override;

private:
    double m_min;
    double m_max;
    std::optional<QString> m_unit;
};

} // namespace korvane
