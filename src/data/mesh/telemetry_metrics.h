#pragma once

#include "data/mesh/metric.h"
#include "data/mesh/telemetry_kind.h"
#include "korvane_app_export.h"

#include <QList>
#include <QMap>

namespace korvane {

// The constant table of the metrics of every telemetry kind, built once on first use. The order
// within a kind is the parsing order and the order of charts and legends.
KORVANE_APP_EXPORT const QMap<TelemetryKind, QList<Metric>>& telemetryMetrics();
// The metrics of one kind, in table order.
KORVANE_APP_EXPORT const QList<Metric>& metricsOf(TelemetryKind kind);

} // namespace korvane
