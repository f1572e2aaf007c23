#pragma once

#include "data/settings/field_spec.h"

namespace korvane {

// A whole number within [min, max], with an optional unit shown after it. Its value is a qint64;
// a double from a screen is rounded to the nearest integer, and every number is clamped into the
// range.
class KORVANE_APP_EXPORT IntFieldSpec final : public FieldSpec {
public:
    IntFieldSpec(FieldBase base, qint64 min, qint64 max, std::optional<QString> unit = {});

    Kind kind() const override { return Kind::integer; }
    qint64 min() const { return m_min; }
    qint64 max() const { return m_max; }
    const std::optional<QString>& unit() const { return m_unit; }

    std::optional<QVariant> normalize(const QVariant& value) const override;

protected:
    void describeKind(QVariantMap& out, const QVariantMap& values) const override;

private:
    qint64 m_min;
    qint64 m_max;
    std::optional<QString> m_unit;
};

} // namespace korvane
