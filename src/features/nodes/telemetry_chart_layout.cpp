/*
 * Turns a group's visible series into a plan of values and times, then maps that plan to item
 * pixels for lines, ticks, grid lines and the tooltip. telemetryChartPlan comes first and fixes
 * the time range, the value axis and each line's entries. The drawn lines and the tooltip search
 * both place points through telemetryPlotX and telemetryPlotY, so a hit matches what is on screen.
 * No state is kept between calls, and the plan does not depend on the width, so a resize needs
 * only the pixel functions again.
 */
#include "features/nodes/telemetry_chart_layout.h"

#include "core/common/number_text.h"
#include "features/nodes/telemetry_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr std::array<QRgb, 8> telemetryPalette { 0xFF43A047, 0xFF1E88E5, 0xFFFB8C00, 0xFF8E24AA,
        0xFFE53935, 0xFF00ACC1, 0xFFC0CA33, 0xFF6D4C41 };

    QString telemetryTwoDigits(int value) { return QString::number(value).rightJustified(2, u'0'); }

    // The reading of a tooltip item: the value with the metric's decimals and its unit.
    QString telemetryTooltipValue(const TelemetryChartLine& line, double value)
    {
        QString text = formatDecimal(value, line.decimals, u'.');
        if (!line.unit.isEmpty())
            text += u' ' + line.unit;
        return text;
    }

} // namespace

QColor telemetrySeriesColor(int position)
{
    // The second modulo brings negative positions into the table: -1 % 8 is -1 in C++, and (-1 +
    // 8) % 8 gives slot 7.
    const int slot = ((position % 8) + 8) % 8;
    return QColor::fromRgba(telemetryPalette.at(std::size_t(slot)));
}

QDateTime telemetryAxisEnd(const QDateTime& start, const QDateTime& now, const QDateTime& newest)
{
    QDateTime end = now;
    if (newest.isValid() && (!end.isValid() || newest > end))
        end = newest;
    // Tested last, so it corrects either choice above, and it still gives a valid end when only
    // `start` is valid. With all three invalid the result stays invalid.
    if (start.isValid() && (!end.isValid() || end <= start))
        end = start.addMSecs(1);
    return end;
}

TelemetryChartPlan telemetryChartPlan(const QList<TelemetryChartInput>& visible,
    const QDateTime& start, const QDateTime& now, const LocalTime& localTime)
{
    TelemetryChartPlan plan;
    plan.start = start;
    QDateTime newest;
    for (const TelemetryChartInput& input : visible) {
        // The newest time comes from the raw points because chartSeries needs the end of the
        // range, which depends on it.
        for (const SeriesPoint& point : input.points) {
            if (point.time.isValid() && (!newest.isValid() || point.time > newest))
                newest = point.time;
        }
    }
    plan.end = telemetryAxisEnd(start, now, newest);

    // Reversed infinities let the first real entry set both bounds. If no line has an entry, low
    // stays above high, which is how the empty chart is detected below.
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    bool nonNegative = true;
    for (const TelemetryChartInput& input : visible) {
        TelemetryChartLine line { input.metric.shortTitle(), input.metric.unit(),
            input.metric.decimals(), input.color,
            chartSeries(input.points, plan.start, plan.end, localTime) };
        for (const ChartEntry& entry : line.entries) {
            if (!entry)
                continue;
            low = std::min(low, entry->value);
            high = std::max(high, entry->value);
        }
        // Written as a negation so that a minimum that fails the comparison, such as NaN, also
        // lets the axis go below 0. One such metric is enough, as all lines share the axis.
        if (!(input.metric.validMin() >= 0))
            nonNegative = false;
        plan.lines.append(std::move(line));
    }
    if (low > high)
        low = high = std::numeric_limits<double>::quiet_NaN();
    plan.axis = niceAxis(nonNegative, low, high);

    // Without two valid ends the span is 1 ms, so timeStep still gets a positive length.
    const std::chrono::milliseconds span {
        plan.start.isValid() && plan.end.isValid() ? plan.start.msecsTo(plan.end) : 1
    };
    plan.step = timeStep(span);
    plan.ticks = timeTicks(plan.start, plan.end, plan.step, localTime);
    return plan;
}

double telemetryTickLeft(qint64 tickMs, qint64 startMs, qint64 endMs, double width)
{
    const double span = endMs > startMs ? double(endMs - startMs) : 1.0;
    // Half the label width is taken off to centre the label on its time. On an item 344 wide, a
    // tick halfway gives 0.5 × 300 + 44 − 20 = 174, so the centre is at 194, as in telemetryPlotX.
    const double left = double(tickMs - startMs) / span * (width - telemetryLabelColumn)
        + telemetryLabelColumn - telemetryTickLabelWidth / 2;
    const double lowest = telemetryLabelColumn - telemetryTickLabelWidth / 2;
    // std::clamp needs its lower limit not to exceed the upper one. Below a width of 64 the right
    // limit would drop under 24, so it is raised to `lowest`.
    const double highest = std::max(lowest, width - telemetryTickLabelWidth);
    // NaN would pass through std::clamp unchanged, so it is caught first.
    if (!std::isfinite(left))
        return lowest;
    return std::clamp(left, lowest, highest);
}

QString telemetryTickText(const QDateTime& tick, std::chrono::milliseconds step)
{
    if (!tick.isValid())
        return {};
    if (step < std::chrono::hours(24))
        return telemetryTwoDigits(tick.time().hour()) + u':'
            + telemetryTwoDigits(tick.time().minute());
    return telemetryTwoDigits(tick.date().day()) + u'.' + telemetryTwoDigits(tick.date().month());
}

double telemetryPlotX(const TelemetryChartPlan& plan, qint64 ms, double width)
{
    const qint64 startMs = plan.start.toMSecsSinceEpoch();
    const qint64 endMs = plan.end.toMSecsSinceEpoch();
    const double span = endMs > startMs ? double(endMs - startMs) : 1.0;
    return telemetryLabelColumn + double(ms - startMs) / span * (width - telemetryLabelColumn);
}

double telemetryPlotY(const TelemetryChartPlan& plan, double value)
{
    const double range = plan.axis.upper - plan.axis.lower;
    // A flat axis or one with NaN bounds has no scale to divide by; the value goes to mid-height,
    // 90.
    if (!(range > 0))
        return telemetryPlotHeight / 2;
    // Pixels grow downwards, hence the 1 − …: on an axis from 0 to 40, the value 10 lands at 180 ×
    // 0.75 = 135.
    return telemetryPlotHeight * (1 - (value - plan.axis.lower) / range);
}

QList<double> telemetryGridValues(const ChartAxis& axis)
{
    QList<double> values;
    if (!(axis.step > 0) || !std::isfinite(axis.lower) || !std::isfinite(axis.upper))
        return values;
    // Rounding absorbs floating-point error: 0.3 / 0.1 comes out just under 3 and would lose a
    // line if truncated. The clamp comes before the conversion to int, which a huge quotient would
    // overflow, and limits the list to 101 values.
    const double steps = std::round((axis.upper - axis.lower) / axis.step);
    const int count = int(std::clamp(steps, 0.0, 100.0));
    // The last value is `upper` itself, so summing error never shifts the top line off the axis
    // end.
    for (int i = 0; i <= count; ++i)
        values.append(i == count ? axis.upper : axis.lower + axis.step * i);
    return values;
}

QList<TelemetryChartPixels> telemetryChartPixels(const TelemetryChartPlan& plan, double width)
{
    QList<TelemetryChartPixels> pixels;
    pixels.reserve(plan.lines.size());
    for (const TelemetryChartLine& line : plan.lines) {
        TelemetryChartPixels drawn { line.color, {} };
        QList<QPointF> run;
        for (const ChartEntry& entry : line.entries) {
            if (!entry) {
                // std::exchange hands the run over and leaves an empty one to continue with. The
                // emptiness test keeps neighbouring gaps from adding empty runs; a lone entry
                // between two gaps still becomes a run of one point.
                if (!run.isEmpty())
                    drawn.runs.append(std::exchange(run, {}));
                continue;
            }
            run.append({ telemetryPlotX(plan, entry->time.toMSecsSinceEpoch(), width),
                telemetryPlotY(plan, entry->value) });
        }
        if (!run.isEmpty())
            drawn.runs.append(std::move(run));
        pixels.append(std::move(drawn));
    }
    return pixels;
}

TelemetryTooltip telemetryTooltipAt(const TelemetryChartPlan& plan, QPointF pointer, double width,
    double hitRadius, const LocalTime& localTime)
{
    TelemetryTooltip tooltip;
    QDateTime lastTime;
    for (const TelemetryChartLine& line : plan.lines) {
        const SeriesPoint* nearest = nullptr;
        double distance = hitRadius;
        for (const ChartEntry& entry : line.entries) {
            if (!entry)
                continue;
            const double x = telemetryPlotX(plan, entry->time.toMSecsSinceEpoch(), width);
            // `distance` starts at the hit radius and shrinks with each match, so one test covers
            // both the limit and the search. On a tie the later entry wins.
            if (std::abs(x - pointer.x()) <= distance) {
                distance = std::abs(x - pointer.x());
                nearest = &*entry;
            }
        }
        if (!nearest)
            continue;
        tooltip.items.append(
            { line.shortTitle + u": "_s + telemetryTooltipValue(line, nearest->value),
                line.color });
        // Overwritten by each line that has a hit, so the anchor and time belong to the last such
        // line even when an earlier line's point is closer.
        tooltip.anchor = { telemetryPlotX(plan, nearest->time.toMSecsSinceEpoch(), width),
            telemetryPlotY(plan, nearest->value) };
        lastTime = nearest->time;
    }
    if (!tooltip.items.isEmpty())
        tooltip.items.last().text
            += u'\n' + dateTimeText(localTime.toLocal(lastTime.toMSecsSinceEpoch()));
    return tooltip;
}

QPointF telemetryTooltipPosition(QPointF anchor, QSizeF size, const QRectF& bounds)
{
    const double gap = 8;
    double x = anchor.x() - size.width() / 2;
    double y = anchor.y() - gap - size.height();
    if (y < bounds.top())
        y = anchor.y() + gap;
    // The lower limit is applied last, so a tooltip larger than `bounds` keeps its left and top
    // edges visible and overflows on the far side.
    x = std::max(bounds.left(), std::min(x, bounds.right() - size.width()));
    y = std::max(bounds.top(), std::min(y, bounds.bottom() - size.height()));
    return { x, y };
}

} // namespace korvane
