#pragma once

#include "data/mesh/metric.h"
#include "data/mesh/telemetry_kind.h"
#include "data/mesh/telemetry_sample.h"

#include "korvane_app_export.h"

#include <QList>
#include <QString>

// The sample table of the telemetry page: which columns it has and what each cell reads. Pure
// functions, safe on any thread.
namespace korvane {

// One cell of the table; `rejected` cells show an implausible reading in the error colour.
struct TelemetryJournalCell {
    QString text;
    bool rejected = false;

    friend bool operator==(const TelemetryJournalCell&, const TelemetryJournalCell&) = default;
};

// The metrics of `kind` in table order without the uptime, each kept when some sample has a
// plausible or rejected value for it; the battery also when some sample ran on external power.
KORVANE_APP_EXPORT QList<Metric> telemetryJournalColumns(
    TelemetryKind kind, const QList<TelemetrySample>& samples);

// The header of a column: the short title, then ", " and the unit when it has one.
KORVANE_APP_EXPORT QString telemetryJournalHeader(const Metric& metric);

// What one sample shows under one column: "сеть" for the battery of a powered sample, else the
// plausible value with the metric's decimals, else the rejected value with "?" (rejected), else
// "—".
KORVANE_APP_EXPORT TelemetryJournalCell telemetryJournalCell(
    const Metric& metric, const TelemetrySample& sample);

} // namespace korvane
