/*
 * Applies one metric's fixed description to readings: it reads a value, judges its plausibility
 * and writes it as text.
 */
#include "data/mesh/metric.h"

#include "core/common/number_text.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {

Metric::Metric(Fields fields)
    : m_fields(std::move(fields))
{
}

std::optional<double> Metric::extract(const meshtastic::Telemetry& message) const
{
    if (!m_fields.extract)
        return std::nullopt;
    return m_fields.extract(message);
}

bool Metric::isPlausible(double value) const
{
    // The finite check matters even without limits set: infinity would pass the default infinite
    // bounds.
    return std::isfinite(value) && value >= m_fields.validMin && value <= m_fields.validMax;
}

QString Metric::format(double value) const
{
    QString text = formatDecimal(value, m_fields.decimals, u'.');
    if (!m_fields.unit.isEmpty())
        text += u' ' + m_fields.unit;
    return text;
}

} // namespace korvane
