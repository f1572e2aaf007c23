#pragma once

#include "data/mesh/metric.h"
#include "data/mesh/telemetry_kind.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QString>

namespace korvane {

// The page of one node's telemetry of one kind, as the router knows it.
class KORVANE_APP_EXPORT TelemetryPage {
public:
    TelemetryPage() = delete;

    // "/node/", the node number in decimal, "/telemetry/" and telemetryKindName of the kind.
    static QString location(quint32 nodeNum, TelemetryKind kind);
};

// A moment as the node screens write it: "dd.MM hh:mm" in the value's own time zone, every
// number two digits. Empty for an invalid value.
KORVANE_APP_EXPORT QString dateTimeText(const QDateTime& moment);

// One reading as the telemetry views write it: the uptime as uptimeText of the whole seconds,
// any other metric by Metric::format.
KORVANE_APP_EXPORT QString valueText(const Metric& metric, double value);

} // namespace korvane
