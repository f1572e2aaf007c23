/*
 * Prepares telemetry samples for line charts: it decides which metrics share a chart, extracts and
 * thins their points, and lays out the value and time axes. `series` pulls one metric's points out
 * of the samples, and `chartSeries` averages them into a bounded number of buckets, with empty
 * entries where the line should break. `timeStep` chooses a tick distance for a span, which
 * `timeTicks` can then place on local clock boundaries. The functions share no state, so each
 * result depends only on the arguments and the constant metric table.
 */
#include "data/mesh/telemetry_series.h"

#include "data/mesh/telemetry_metrics.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    constexpr qint64 msPerMinute = 60'000;
    constexpr qint64 msPerHour = 3'600'000;
    constexpr qint64 msPerDay = 86'400'000;

    // Rounds towards minus infinity, so points before `from` fall into negative buckets.
    qint64 floorDiv(qint64 value, qint64 divisor)
    {
        // C++ division truncates towards zero, so a negative inexact result needs one less: -7 / 2
        // gives -3 with a remainder, corrected to -4.
        const qint64 quotient = value / divisor;
        return quotient - (value % divisor != 0 && (value < 0) != (divisor < 0) ? 1 : 0);
    }

    // Running sums for one slice of the time window. Its chart point is the mean value at the mean
    // time; a count of 0 means the slice yields no point.
    struct Bucket {
        double valueSum = 0;
        qint64 count = 0;
        // Times relative to `from`: small enough never to overflow, and exact.
        qint64 offsetSum = 0;
    };

    // Rounding noise allowed when a candidate step is compared with the raw one (0.9 − 0.7 comes
    // out a hair above 0.2, which would skip the step 0.05) and when bounds are counted in steps.
    constexpr double stepTolerance = 1e-9;

} // namespace

QList<ChartGroup> chartGroups(TelemetryKind kind, const QList<TelemetrySample>& samples)
{
    QList<ChartGroup> groups;
    for (const Metric& metric : metricsOf(kind)) {
        if (!metric.axisGroup())
            continue;
        // Only plausible values count: a metric whose readings were all rejected gets no line.
        const bool present = std::any_of(samples.cbegin(), samples.cend(),
            [&](const TelemetrySample& sample) { return sample.values().contains(metric.key()); });
        if (!present)
            continue;
        // Groups appear in the order of their first present metric. Channel utilisation and air
        // time, for example, name the same group, so the second joins the chart the first one
        // opened.
        const auto group = std::find_if(groups.begin(), groups.end(),
            [&](const ChartGroup& each) { return each.title == *metric.axisGroup(); });
        if (group == groups.end())
            groups.append({ *metric.axisGroup(), { metric } });
        else
            group->metrics.append(metric);
    }
    return groups;
}

QList<SeriesPoint> series(const QList<TelemetrySample>& samples, const QString& key)
{
    QList<SeriesPoint> points;
    points.reserve(samples.size());
    for (const TelemetrySample& sample : samples) {
        const auto value = sample.values().constFind(key);
        if (value != sample.values().cend())
            points.append({ sample.takenAt(), *value });
    }
    return points;
}

QList<TelemetrySample> inPeriod(const QList<TelemetrySample>& samples,
    std::optional<std::chrono::milliseconds> period, const QDateTime& now)
{
    if (!period)
        return samples;
    const qint64 nowMs = now.toMSecsSinceEpoch();
    QList<TelemetrySample> kept;
    for (const TelemetrySample& sample : samples) {
        // A sample exactly as old as the period is kept, and so is one dated after `now`, whose
        // age is negative.
        if (nowMs - sample.takenAt().toMSecsSinceEpoch() <= period->count())
            kept.append(sample);
    }
    return kept;
}

QList<ChartEntry> chartSeries(const QList<SeriesPoint>& points, const QDateTime& from,
    const QDateTime& to, const LocalTime& localTime)
{
    if (points.isEmpty() || !from.isValid() || !to.isValid())
        return {};
    const qint64 fromMs = from.toMSecsSinceEpoch();
    const qint64 span = to.toMSecsSinceEpoch() - fromMs;
    // Rounded up so that the buckets together cover the whole span. An empty or reversed window
    // gets width 1, which also keeps the division below from dividing by zero.
    const qint64 width = span > 0 ? (span + maxChartBuckets - 1) / maxChartBuckets : 1;

    std::array<Bucket, maxChartBuckets> buckets {};
    QList<qint64> times;
    times.reserve(points.size());
    for (const SeriesPoint& point : points) {
        if (!point.time.isValid() || !std::isfinite(point.value))
            continue;
        const qint64 offset = point.time.toMSecsSinceEpoch() - fromMs;
        // A point exactly at `to` can come out one past the last bucket, and points outside the
        // window further off. Clamping puts them into the first or last bucket instead of dropping
        // them or indexing out of bounds.
        const auto index = std::clamp<qint64>(floorDiv(offset, width), 0, maxChartBuckets - 1);
        Bucket& bucket = buckets[std::size_t(index)];
        bucket.valueSum += point.value;
        bucket.offsetSum += offset;
        ++bucket.count;
        times.append(offset);
    }

    QList<qint64> spacings;
    spacings.reserve(times.size());
    // Spacings are taken between neighbours in input order, so they describe the sampling rate
    // only if the points come sorted by time.
    for (qsizetype i = 1; i < times.size(); ++i)
        spacings.append(times[i] - times[i - 1]);
    qint64 median = 0;
    if (!spacings.isEmpty()) {
        const auto middle = spacings.begin() + spacings.size() / 2;
        // Partial sorting is enough to find the middle element. With an even count this is the
        // upper of the two middle ones: 10 and 20 give 20.
        std::nth_element(spacings.begin(), middle, spacings.end());
        median = *middle;
    }
    // The median keeps sparse but regular data connected, and the width does so for dense data.
    // With a width of 1 minute and a median of 5, the line breaks only where points lie more than
    // 15 minutes apart.
    const qint64 gapAfter = 3 * std::max(width, median);

    QList<ChartEntry> entries;
    std::optional<qint64> previous;
    for (const Bucket& bucket : buckets) {
        if (bucket.count == 0)
            continue;
        const qint64 time = fromMs + floorDiv(bucket.offsetSum, bucket.count);
        if (previous && time - *previous > gapAfter)
            entries.append(std::nullopt);
        entries.append(SeriesPoint {
            localTime.toLocal(time), bucket.valueSum / static_cast<double>(bucket.count) });
        previous = time;
    }
    return entries;
}

ChartAxis niceAxis(bool zeroFloor, double min, double max)
{
    // The fallback range 0 to 1 is finite, so this recursion goes one level deep.
    if (!std::isfinite(min) || !std::isfinite(max))
        return niceAxis(zeroFloor, 0, 1);
    const double mid = (min + max) / 2;
    // Flat data needs some height, or the step would be 0 and its logarithm infinite. A constant
    // 50 is widened to 49.5 to 50.5; around 0 the minimum height is 0.001.
    const double smallest = std::max(std::abs(mid) * 0.02, 0.001);
    if (max - min < smallest) {
        min = mid - smallest / 2;
        max = mid + smallest / 2;
    }
    // Aims at about four steps and rounds up to 1, 2, 2.5, 5 or 10 times a power of ten. For 0 to
    // 7, raw is 1.75 and magnitude 1, so the step is 2 and the axis runs from 0 to 8.
    const double raw = (max - min) / 4;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double factor = 10;
    for (const double candidate : { 1.0, 2.0, 2.5, 5.0, 10.0 }) {
        if (candidate * magnitude >= raw * (1 - stepTolerance)) {
            factor = candidate;
            break;
        }
    }
    const double step = factor * magnitude;
    // Bounds on a whole step stay there despite rounding noise (0.7 / 0.05 is 13.999…98).
    double lower = std::floor(min / step + stepTolerance) * step;
    double upper = std::ceil(max / step - stepTolerance) * step;
    if (zeroFloor && lower < 0)
        lower = 0;
    // Equal bounds per the rule; below too, for all-negative data under a zero floor.
    if (upper <= lower)
        upper = lower + step;
    // A 2.5 step needs one digit more than its magnitude suggests: 0.25 needs 2 decimals, while
    // 0.2 needs 1.
    const int extra = factor == 2.5 ? 1 : 0;
    const int decimals = std::max(0, extra - static_cast<int>(std::floor(std::log10(step))));
    return { lower, upper, step, decimals };
}

std::chrono::milliseconds timeStep(std::chrono::milliseconds span)
{
    static constexpr std::array<std::chrono::milliseconds, 13> steps { 5min, 15min, 30min, 1h, 2h,
        3h, 6h, 12h, 24h, 48h, 168h, 336h, 720h };
    for (const auto step : steps) {
        // Takes the smallest step that divides the span into at most five parts: for 24 hours, 3h
        // would give 8 and 6h gives 4. Spans too long for every step get the largest.
        if (static_cast<double>(span.count()) / static_cast<double>(step.count()) <= 5)
            return step;
    }
    return steps.back();
}

QList<QDateTime> timeTicks(const QDateTime& from, const QDateTime& to,
    std::chrono::milliseconds step, const LocalTime& localTime)
{
    const qint64 stepMs = step.count();
    if (stepMs <= 0 || !from.isValid() || !to.isValid())
        return {};
    const QDateTime localFrom = localTime.toLocal(from);
    QDate date = localFrom.date();
    QDateTime tick;
    // The first tick is the local time of `from` rounded down to the step: from 14:20, a 15-minute
    // step starts at 14:15 and a 6-hour step at 12:00. Steps of a day or more start at local
    // midnight.
    if (stepMs < msPerDay) {
        int hour = localFrom.time().hour();
        int minute = 0;
        const qint64 stepMinutes = stepMs / msPerMinute;
        if (stepMs < msPerHour)
            minute = stepMinutes > 0 ? int(localFrom.time().minute() / stepMinutes * stepMinutes)
                                     : localFrom.time().minute();
        const qint64 stepHours = stepMs / msPerHour;
        if (stepHours > 1 && stepHours < 24) {
            hour = int(hour / stepHours * stepHours);
            minute = 0;
        }
        tick = localTime.fromLocal(date, QTime(hour, minute));
    } else {
        tick = localTime.fromLocal(date, QTime(0, 0));
    }

    const qint64 stepDays = stepMs / msPerDay;
    QList<QDateTime> ticks;
    while (tick.isValid() && tick <= to) {
        // Rounding down usually puts the first tick before the window, so it only serves as a
        // starting point.
        if (tick >= from)
            ticks.append(tick);
        // Shorter steps advance by elapsed time, day steps by calendar date. Adding 24 hours
        // instead would move ticks off midnight after a clock change, when a local day has 23 or
        // 25 hours.
        if (stepMs < msPerDay) {
            tick = localTime.toLocal(tick.toMSecsSinceEpoch() + stepMs);
        } else {
            date = date.addDays(stepDays);
            tick = localTime.fromLocal(date, QTime(0, 0));
        }
    }
    return ticks;
}

} // namespace korvane
