#pragma once

#include "korvane_app_export.h"

#include "meshtastic/telemetry.pb.h"

#include <QString>

#include <functional>
#include <limits>
#include <optional>

namespace korvane {

// One measured quantity of a telemetry kind: how to read it from a telemetry message, how to
// write it and which chart it belongs to. An immutable value; the constant table of every
// kind's metrics is telemetryMetrics().
class KORVANE_APP_EXPORT Metric {
public:
    // Reads the field from a telemetry message: its value when the field is present (a present
    // 0 counts), nothing when it is absent or the message carries another variant.
    using Extract = std::function<std::optional<double>(const meshtastic::Telemetry&)>;

    struct Fields {
        QString key;
        QString title;
        QString shortTitle;
        QString unit; // may be empty
        Extract extract; // empty for a metric computed from others
        int decimals = 0;
        std::optional<QString> axisGroup; // the chart's title; none for a metric never charted
        double validMin = -std::numeric_limits<double>::infinity();
        double validMax = std::numeric_limits<double>::infinity();
    };

    explicit Metric(Fields fields);

    const QString& key() const { return m_fields.key; }
    const QString& title() const { return m_fields.title; }
    const QString& shortTitle() const { return m_fields.shortTitle; }
    const QString& unit() const { return m_fields.unit; }
    int decimals() const { return m_fields.decimals; }
    const std::optional<QString>& axisGroup() const { return m_fields.axisGroup; }
    double validMin() const { return m_fields.validMin; }
    double validMax() const { return m_fields.validMax; }

    // The field's value in `message`, or nothing (always nothing for a computed metric).
    std::optional<double> extract(const meshtastic::Telemetry& message) const;
    // Finite and within validMin…validMax.
    bool isPlausible(double value) const;
    // The value with exactly `decimals` fraction digits (half away from zero, decimal point),
    // then a blank and the unit when there is one: "3.70 В", "412 ppm", "87".
    QString format(double value) const;

private:
    Fields m_fields;
};

} // namespace korvane
