#pragma once

#include "data/mesh/metric.h"
#include "data/mesh/telemetry_series.h"

#include "korvane_app_export.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <chrono>

// The arithmetic of a telemetry chart: what the chart item draws for a group's visible series, and
// where on the item each line, grid line, label and tooltip goes. Pure functions, safe on any
// thread; the chart item and the tests share them.
namespace korvane {

// Heights and widths of the chart, in pixels.
inline constexpr double telemetryPlotHeight = 180;
inline constexpr double telemetryLabelColumn = 44;
inline constexpr double telemetryLabelGap = 8;
inline constexpr double telemetryTickRowHeight = 18;
inline constexpr double telemetryTickLabelWidth = 40;
inline constexpr double telemetryTooltipMaxWidth = 120;

// The colour of the metric at `position` in its group: eight colours, round and round.
KORVANE_APP_EXPORT QColor telemetrySeriesColor(int position);

// One metric's points as the chart gets them.
struct TelemetryChartInput {
    Metric metric;
    QColor color;
    QList<SeriesPoint> points;
};

// One drawn line: its metric's texts and colour, and chartSeries' entries with their gaps.
struct TelemetryChartLine {
    QString shortTitle;
    QString unit;
    int decimals = 0;
    QColor color;
    QList<ChartEntry> entries;
};

// Everything a chart draws, in values and times; telemetryChartPixels puts it on an item.
struct TelemetryChartPlan {
    ChartAxis axis;
    QDateTime start;
    QDateTime end;
    std::chrono::milliseconds step { 0 };
    QList<QDateTime> ticks;
    QList<TelemetryChartLine> lines;
};

// The end of the time axis: the later of `now` and the newest point, and at least one
// millisecond after `start`, so no position divides by zero or a negative span when a node's
// clock runs ahead of ours or "all" starts at the only sample.
KORVANE_APP_EXPORT QDateTime telemetryAxisEnd(
    const QDateTime& start, const QDateTime& now, const QDateTime& newest);

// The chart of the visible series between `start` and `now`: lines by chartSeries, the value axis
// by niceAxis (not below 0 when every visible metric's valid minimum is 0 or more), the time step
// and ticks of the span up to telemetryAxisEnd.
KORVANE_APP_EXPORT TelemetryChartPlan telemetryChartPlan(const QList<TelemetryChartInput>& visible,
    const QDateTime& start, const QDateTime& now, const LocalTime& localTime = LocalTime::system());

// The left edge of a tick's 40-px label on an item `width` wide:
// (tick − start) / (end − start) × (width − 44) + 44 − 20, kept within 24 … width − 40.
KORVANE_APP_EXPORT double telemetryTickLeft(
    qint64 tickMs, qint64 startMs, qint64 endMs, double width);
// "hh:mm" for a step under a day, else "dd.MM".
KORVANE_APP_EXPORT QString telemetryTickText(const QDateTime& tick, std::chrono::milliseconds step);

// The horizontal position of a time on the plot (which runs from 44 px to `width`).
KORVANE_APP_EXPORT double telemetryPlotX(const TelemetryChartPlan& plan, qint64 ms, double width);
// The vertical position of a value on the 180-px plot (upper at 0).
KORVANE_APP_EXPORT double telemetryPlotY(const TelemetryChartPlan& plan, double value);

// The values of the horizontal grid lines and left labels: lower, lower + step, … upper.
KORVANE_APP_EXPORT QList<double> telemetryGridValues(const ChartAxis& axis);

// A line on the item: its colour and its unbroken runs of points.
struct TelemetryChartPixels {
    QColor color;
    QList<QList<QPointF>> runs;
};
// Every line of the plan on an item `width` wide.
KORVANE_APP_EXPORT QList<TelemetryChartPixels> telemetryChartPixels(
    const TelemetryChartPlan& plan, double width);

// What the tooltip shows for a pointer at `pointer`: per line whose nearest point lies within
// `hitRadius` pixels horizontally, "short title: value unit" in the line's colour; the last one
// also ends with a line break and dateTimeText of its point's time (in local time). `anchor` is
// that last point on the item. Empty items when nothing is near.
struct TelemetryTooltipItem {
    QString text;
    QColor color;
};
struct TelemetryTooltip {
    QList<TelemetryTooltipItem> items;
    QPointF anchor;
};
KORVANE_APP_EXPORT TelemetryTooltip telemetryTooltipAt(const TelemetryChartPlan& plan,
    QPointF pointer, double width, double hitRadius = 24,
    const LocalTime& localTime = LocalTime::system());

// Where a tooltip of `size` goes: centred above `anchor` (below it when there is no room),
// moved to stay inside `bounds` on both axes.
KORVANE_APP_EXPORT QPointF telemetryTooltipPosition(
    QPointF anchor, QSizeF size, const QRectF& bounds);

} // namespace korvane
