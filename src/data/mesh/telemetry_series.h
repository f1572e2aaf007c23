#pragma once

#include "core/common/local_time.h"
#include "data/mesh/metric.h"
#include "data/mesh/telemetry_kind.h"
#include "data/mesh/telemetry_sample.h"
#include "korvane_app_export.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// What the telemetry charts draw, prepared from parsed samples: which metrics share a chart, the
// series of one metric, the samples of a period, the bucketed line with its gaps, a value axis
// with round steps and the time axis ticks. Pure functions, safe on any thread; local times come
// from the LocalTime given (the machine's by default).
namespace korvane {

// One value of a metric at one time.
struct SeriesPoint {
    QDateTime time;
    double value = 0;

    friend bool operator==(const SeriesPoint&, const SeriesPoint&) = default;
};

// One entry of a drawn line: a point, or none for a gap that breaks the line.
using ChartEntry = std::optional<SeriesPoint>;

// The metrics drawn in one chart, under the chart's title (their axis group).
struct ChartGroup {
    QString title;
    QList<Metric> metrics;
};

// A value axis from `lower` to `upper` in steps of `step`, labelled with `decimals` digits.
struct ChartAxis {
    double lower = 0;
    double upper = 1;
    double step = 0.25;
    int decimals = 2;
};

// A chart never draws more buckets per metric than this, whatever the number of samples.
inline constexpr int maxChartBuckets = 96;

// The charts for the samples of a kind: every metric with an axis group that has a value in some
// sample, grouped by axis group; groups in the order of their first metric, metrics in table
// order. Metrics without an axis group (uptime) are never charted.
KORVANE_APP_EXPORT QList<ChartGroup> chartGroups(
    TelemetryKind kind, const QList<TelemetrySample>& samples);

// (time, value) of each sample, in the given order, that has a value for `key`.
KORVANE_APP_EXPORT QList<SeriesPoint> series(
    const QList<TelemetrySample>& samples, const QString& key);

// The samples taken at most `period` before `now` (later ones too); all without a period.
KORVANE_APP_EXPORT QList<TelemetrySample> inPeriod(const QList<TelemetrySample>& samples,
    std::optional<std::chrono::milliseconds> period, const QDateTime& now);

// The line of `points` (in time order) between `from` and `to`, averaged into buckets of
// ⌈(to − from) / 96⌉ ms: per bucket the mean time (as a local date-time) and the mean value, in
// bucket order. A gap marker goes before a bucket lying more than three times the larger of the
// bucket width and the median spacing of the points after the previous one. Points outside
// from…to are clamped into the first or last bucket, so a point exactly at `to` (which would open
// a 97th bucket when the span divides evenly) joins the last one and there are never more than 96.
// Points with an invalid time or a value that is not finite are left out.
KORVANE_APP_EXPORT QList<ChartEntry> chartSeries(const QList<SeriesPoint>& points,
    const QDateTime& from, const QDateTime& to, const LocalTime& localTime = LocalTime::system());

// A value axis around min…max with about four steps of 1, 2, 2.5 or 5 times a power of ten,
// widened to at least 2 % of the middle value (0.001 at the least). With `zeroFloor` the axis
// does not go below 0. Non-finite bounds give the axis 0…1.
KORVANE_APP_EXPORT ChartAxis niceAxis(bool zeroFloor, double min, double max);

// The tick spacing for a time axis spanning `span`: the smallest of 5, 15, 30 min, 1, 2, 3, 6,
// 12 h, 1, 2, 7, 14, 30 days that gives at most five steps; 30 days beyond that.
KORVANE_APP_EXPORT std::chrono::milliseconds timeStep(std::chrono::milliseconds span);

// The ticks from `from` to `to` (both included), aligned in local time: to whole multiples of the
// step's minutes under an hour, to whole hours (multiples of the step's hours under a day), to
// local midnights for a day or more (then counted in calendar days, so each stays at midnight
// across daylight-saving changes). Empty for a step that is not positive or invalid times.
KORVANE_APP_EXPORT QList<QDateTime> timeTicks(const QDateTime& from, const QDateTime& to,
    std::chrono::milliseconds step, const LocalTime& localTime = LocalTime::system());

} // namespace korvane
