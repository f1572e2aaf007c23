/*
 * Follows telemetry samples on their way to a drawn chart: metrics with data are grouped into
 * charts, one metric's points are picked out and cut to a period, averaged into buckets with marks
 * where the line breaks, and given a value axis and time ticks. Input times are UTC offsets from
 * one fixed base. Results may come back in local time, so the bucket test that compares text needs
 * the process to run in Moscow time, while the tick test sets a zone for each case.
 */
#include "data/mesh/telemetry_series.h"

#include "support/zone_override.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    constexpr qint64 seriesMinute = 60'000;
    constexpr qint64 seriesHour = 60 * seriesMinute;

    // 2025-05-01T00:00:00Z, 03:00 in the tests' Moscow time.
    const qint64 base = 1'746'057'600'000;

    // QDateTime equality compares instants, so these UTC times can be compared with results given
    // in local time.
    QDateTime at(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

    TelemetrySample sample(
        qint64 ms, QHash<QString, double> values, QHash<QString, double> rejected = {})
    {
        return TelemetrySample(at(ms), std::move(values), std::move(rejected), false);
    }

    // Flattens each group to text such as "Ток: ch2I", so one list comparison covers the order of
    // groups, their titles and the order of metrics within them.
    QStringList titles(const QList<ChartGroup>& groups)
    {
        QStringList result;
        for (const ChartGroup& group : groups) {
            QStringList keys;
            for (const Metric& metric : group.metrics)
                keys.append(metric.key());
            result.append(group.title + u": "_s + keys.join(u','));
        }
        return result;
    }

    // --- chart groups, series, periods

    struct GroupCase {
        const char* name;
        TelemetryKind kind;
        QList<TelemetrySample> samples;
        QStringList groups;
    };

    TEST(TelemetrySeries, ChartGroupsFollowTheTableOrder)
    {
        // Order comes from the metric table, not from the samples: airUtil arrives a minute before
        // chUtil, yet the group reads chUtil,airUtil. A group needs an accepted value in some
        // sample, and a metric without one is left out of its group, as pm25 is below. The samples
        // of one case are taken together, so rain1h and rain24h meet in one chart though they come
        // from different samples.
        const GroupCase cases[] = {
            { "device: air time shares a chart, uptime never charted", TelemetryKind::device,
                { sample(base, { { u"uptime"_s, 10 }, { u"airUtil"_s, 2 } }),
                    sample(base + seriesMinute, { { u"chUtil"_s, 5 }, { u"battery"_s, 80 } }) },
                { u"Уровень заряда: battery"_s, u"Загрузка эфира: chUtil,airUtil"_s } },
            { "device: uptime alone gives no chart", TelemetryKind::device,
                { sample(base, { { u"uptime"_s, 10 } }) }, {} },
            { "device: rejected values give no chart", TelemetryKind::device,
                { sample(base, {}, { { u"voltage"_s, 31 } }) }, {} },
            { "environment: dew point beside temperature, both rains together",
                TelemetryKind::environment,
                { sample(base,
                      { { u"rain24h"_s, 3 }, { u"humidity"_s, 40 }, { u"dewPoint"_s, 5 },
                          { u"temperature"_s, 20 }, { u"envCurrent"_s, 1 } }),
                    sample(base + seriesMinute, { { u"rain1h"_s, 1 } }) },
                { u"Температура: temperature,dewPoint"_s, u"Влажность: humidity"_s,
                    u"Дождь: rain1h,rain24h"_s, u"Ток: envCurrent"_s } },
            { "air quality: the particle sizes share a chart", TelemetryKind::airQuality,
                { sample(base, { { u"co2"_s, 400 }, { u"pm10"_s, 9 }, { u"pm1"_s, 3 } }) },
                { u"Частицы: pm1,pm10"_s, u"CO₂: co2"_s } },
            { "power: every voltage together, every current together", TelemetryKind::power,
                { sample(base, { { u"ch2I"_s, 10 }, { u"ch1V"_s, 5 }, { u"ch7V"_s, 12 } }) },
                { u"Напряжение: ch1V,ch7V"_s, u"Ток: ch2I"_s } },
            { "no samples", TelemetryKind::environment, {}, {} },
        };
        for (const GroupCase& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(titles(chartGroups(c.kind, c.samples)), c.groups);
        }
    }

    TEST(TelemetrySeries, SeriesKeepsTheOrderAndSkipsSamplesWithoutTheKey)
    {
        // Deliberately out of time order, to show that series() does not sort. The middle sample
        // has a voltage, but among the rejected values, so it gives no point.
        const QList<TelemetrySample> samples {
            sample(base + 2 * seriesMinute, { { u"voltage"_s, 3.9 } }),
            sample(base, { { u"battery"_s, 80 } }, { { u"voltage"_s, 31 } }),
            sample(base + seriesMinute, { { u"voltage"_s, 4.1 } }),
        };
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(series(samples, u"voltage"_s),
            (QList<SeriesPoint> {
                { at(base + 2 * seriesMinute), 3.9 }, { at(base + seriesMinute), 4.1 } }));
        EXPECT_TRUE(series(samples, u"chUtil"_s).isEmpty());
    }

    TEST(TelemetrySeries, InPeriodKeepsTheSamplesOfThePeriodAndLaterOnes)
    {
        const QDateTime now = at(base + 48 * seriesHour);
        const QList<TelemetrySample> samples {
            sample(base, { { u"battery"_s, 1 } }),
            sample(base + 24 * seriesHour - 1, { { u"battery"_s, 2 } }),
            sample(base + 24 * seriesHour, { { u"battery"_s, 3 } }), // exactly 24 h before now
            sample(base + 47 * seriesHour, { { u"battery"_s, 4 } }),
            sample(base + 49 * seriesHour, { { u"battery"_s, 5 } }), // after now
        };
        // No period means no limit, so the oldest sample stays as well.
        EXPECT_EQ(inPeriod(samples, std::nullopt, now), samples);
        // The cut is at base + 24 h and is inclusive: the sample 1 ms earlier goes, the one
        // exactly on it stays. There is no upper limit, so the sample dated after now is kept in
        // both calls.
        EXPECT_EQ(inPeriod(samples, 24h, now), samples.mid(2));
        EXPECT_EQ(inPeriod(samples, 1h, now), samples.mid(3));
        EXPECT_TRUE(inPeriod({}, 1h, now).isEmpty());
    }

    // --- bucketing

    QList<SeriesPoint> everyFiveMinutes(qint64 from, qint64 to, double value = 1)
    {
        // The end is excluded, so six hours give 72 points and two adjoining calls would not
        // repeat the point between them.
        QList<SeriesPoint> points;
        for (qint64 t = from; t < to; t += 5 * seriesMinute)
            points.append({ at(t), value });
        return points;
    }

    // An empty entry marks a break in the line, not a bucket without data: a long silence gives a
    // single one.
    qsizetype gapCount(const QList<ChartEntry>& entries)
    {
        return std::count(entries.begin(), entries.end(), std::nullopt);
    }

    TEST(TelemetrySeries, ChartSeriesAveragesADayIntoQuarterHourBuckets)
    {
        QList<SeriesPoint> points;
        for (qint64 i = 0; i < 288; ++i)
            points.append({ at(base + i * 5 * seriesMinute), double(i) });
        // 24 h split into 96 buckets makes them 15 minutes wide, so the 288 points fall three to a
        // bucket with none left empty.
        const QList<ChartEntry> entries = chartSeries(points, at(base), at(base + 24 * seriesHour));
        ASSERT_EQ(entries.size(), 96);
        EXPECT_EQ(gapCount(entries), 0);
        // 900,000 ms buckets of three points each: mean time is the middle one.
        for (qsizetype b = 0; b < entries.size(); ++b) {
            SCOPED_TRACE(b);
            ASSERT_TRUE(entries[b].has_value());
            EXPECT_EQ(entries[b]->time.toMSecsSinceEpoch(),
                base + b * 15 * seriesMinute + 5 * seriesMinute);
            // Bucket b averages 3b, 3b + 1 and 3b + 2. For b = 1 these are 3, 4 and 5, giving 4 at
            // 20 minutes past the base.
            EXPECT_DOUBLE_EQ(entries[b]->value, double(3 * b + 1));
        }
        // Times come back in local time.
        EXPECT_EQ(
            entries.first()->time.toString(Qt::ISODateWithMs), u"2025-05-01T03:05:00.000+03:00"_s);
    }

    TEST(TelemetrySeries, ChartSeriesBreaksTheLineAtALongSilence)
    {
        // Five-minute points, then ten hours of silence, then five-minute points again.
        QList<SeriesPoint> points = everyFiveMinutes(base, base + 6 * seriesHour);
        points += everyFiveMinutes(base + 16 * seriesHour, base + 24 * seriesHour);
        const QList<ChartEntry> entries = chartSeries(points, at(base), at(base + 24 * seriesHour));
        // The silence spans 40 buckets of 15 minutes but must leave one break, not 40.
        ASSERT_EQ(gapCount(entries), 1);
        const auto gap = std::find(entries.begin(), entries.end(), std::nullopt);
        // These two checks guard the reads on either side of the break, and also state that a
        // chart neither starts nor ends with one.
        ASSERT_NE(gap, entries.begin());
        ASSERT_NE(gap + 1, entries.end());
        EXPECT_LT((gap - 1)->value().time.toMSecsSinceEpoch(), base + 6 * seriesHour);
        EXPECT_GE((gap + 1)->value().time.toMSecsSinceEpoch(), base + 16 * seriesHour);
        // Four buckets an hour: 6 h give 24, 8 h give 32, and the break adds one entry.
        EXPECT_EQ(entries.size(), 24 + 32 + 1);

        // A silence of three buckets or less is no gap; sparse points keep their own spacing.
        const QList<SeriesPoint> hourly { { at(base), 1 }, { at(base + 45 * seriesMinute), 2 },
            { at(base + 90 * seriesMinute), 3 } };
        // The points are 45 minutes apart, exactly three buckets of 15 minutes, which is still
        // joined.
        EXPECT_EQ(gapCount(chartSeries(hourly, at(base), at(base + 24 * seriesHour))), 0);
        // The last silence of 12 h is 48 buckets long, but just three times the 4 h between the
        // other points, so the line stays whole.
        const QList<SeriesPoint> sparse { { at(base), 1 }, { at(base + 4 * seriesHour), 2 },
            { at(base + 8 * seriesHour), 3 }, { at(base + 20 * seriesHour), 4 } };
        EXPECT_EQ(gapCount(chartSeries(sparse, at(base), at(base + 24 * seriesHour))), 0);
    }

    // A point exactly at `to` would open a 97th bucket when the span divides by 96; it joins the
    // last bucket. Points before `from` join the first, points after `to` the last.
    TEST(TelemetrySeries, ChartSeriesClampsPointsAtAndBeyondTheEndsIntoTheOuterBuckets)
    {
        const QDateTime from = at(base);
        const QDateTime to = at(base + 24 * seriesHour);
        // The first two points share the first bucket and the last two share the last one.
        const QList<SeriesPoint> points {
            { at(base - seriesHour), 10 },
            { at(base), 20 },
            { at(base + 24 * seriesHour - 15 * seriesMinute), 30 },
            { at(base + 24 * seriesHour), 50 },
        };
        const QList<ChartEntry> entries = chartSeries(points, from, to);
        ASSERT_EQ(entries.size(), 3);
        // The mean uses the points' real times, not times clamped to the span, so an entry can lie
        // before `from`: an hour early and on time average to half an hour early.
        EXPECT_EQ(entries[0]->time.toMSecsSinceEpoch(), base - seriesHour / 2);
        EXPECT_EQ(entries[0]->value, 15);
        EXPECT_EQ(entries[1], std::nullopt); // a day apart
        EXPECT_EQ(
            entries[2]->time.toMSecsSinceEpoch(), base + 24 * seriesHour - 15 * seriesMinute / 2);
        // The mean of 30 and 50, placed halfway between 23:45 and 24:00, at 23:52:30 after the
        // base.
        EXPECT_EQ(entries[2]->value, 40);

        QList<SeriesPoint> wide;
        // 301 points on a 15-minute grid, with 100 before the span and more than 100 after its
        // end, while every bucket within it has a point of its own.
        for (qint64 i = -100; i <= 200; ++i)
            wide.append({ at(base + i * 15 * seriesMinute), 1 });
        const QList<ChartEntry> clamped = chartSeries(wide, from, to);
        // Breaks are subtracted because they do not use up buckets. They can occur here: the
        // points from -100 to 0 average to 12.5 h before `from`, far from the next entry.
        EXPECT_EQ(clamped.size() - gapCount(clamped), maxChartBuckets);
    }

    TEST(TelemetrySeries, ChartSeriesOfFewOrOddPoints)
    {
        const QDateTime from = at(base);
        EXPECT_TRUE(chartSeries({}, from, at(base + seriesHour)).isEmpty());
        // A lone point keeps its own time and is not moved to the middle of its bucket.
        EXPECT_EQ(chartSeries({ { at(base + seriesMinute), 7 } }, from, at(base + seriesHour)),
            (QList<ChartEntry> { SeriesPoint { at(base + seriesMinute), 7 } }));
        // No span: buckets of 1 ms.
        EXPECT_EQ(chartSeries({ { from, 1 }, { from, 3 } }, from, from),
            (QList<ChartEntry> { SeriesPoint { from, 2 } }));
        // Invalid times and values that are not numbers are left out.
        const QList<SeriesPoint> odd { { QDateTime(), 5 },
            { at(base + seriesMinute), std::numeric_limits<double>::quiet_NaN() },
            { at(base + 2 * seriesMinute), 4 } };
        EXPECT_EQ(chartSeries(odd, from, at(base + seriesHour)),
            (QList<ChartEntry> { SeriesPoint { at(base + 2 * seriesMinute), 4 } }));
        // An end of the span that is not a valid time gives no chart, even though one of the
        // points is usable.
        EXPECT_TRUE(chartSeries(odd, QDateTime(), at(base + seriesHour)).isEmpty());
    }

    // --- axes

    struct AxisCase {
        // When set, the axis starts at 0 even if the data goes below, as with -3 to 10, which
        // gives 0 to 10.
        bool zeroFloor;
        double min;
        double max;
        double lower;
        double upper;
        double step;
        // Digits needed to write the step exactly: 0 for 25, 2 for 0.02, 3 for 0.025.
        int decimals;
    };

    TEST(TelemetrySeries, NiceAxisPicksRoundSteps)
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The ends are whole multiples of the step that enclose the data: -12.3 to 31.7 with a
        // step of 20 becomes -20 to 40. Equal ends are widened so that the axis has some height,
        // as -5 becomes -5.05 to -4.95. With a floor at 0 and data wholly below it, a single step
        // above 0 remains. A NaN end falls back to 0 to 1.
        const AxisCase cases[] = {
            { true, 0, 100, 0, 100, 25, 0 },
            { false, 3.71, 3.74, 3.68, 3.78, 0.02, 2 },
            { false, -12.3, 31.7, -20, 40, 20, 0 },
            { false, -5, -5, -5.05, -4.95, 0.025, 3 },
            { false, -3, 10, -5, 10, 5, 0 },
            { true, -3, 10, 0, 10, 5, 0 },
            { true, 0, 0, 0, 0.0005, 0.00025, 5 },
            { false, 980, 1030, 980, 1040, 20, 0 },
            { true, -5, -5, 0, 0.025, 0.025, 3 },
            { false, 0.7, 0.9, 0.7, 0.9, 0.05, 2 },
            { false, nan, 1, 0, 1, 0.25, 2 },
        };
        for (const AxisCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.zeroFloor << " " << c.min << " " << c.max);
            const ChartAxis axis = niceAxis(c.zeroFloor, c.min, c.max);
            // The tolerance scales with the step, so the check is as strict for a step of 0.00025
            // as for one of 25, while leaving room for floating-point error.
            EXPECT_NEAR(axis.step, c.step, c.step * 1e-9);
            EXPECT_NEAR(axis.lower, c.lower, c.step * 1e-9);
            EXPECT_NEAR(axis.upper, c.upper, c.step * 1e-9);
            EXPECT_EQ(axis.decimals, c.decimals);
        }
    }

    TEST(TelemetrySeries, TimeStepGivesAtMostFiveSteps)
    {
        // The shortest step that needs no more than five is taken: 25 minutes fit five steps of 5,
        // while 26 do not and move on to 15. A span of zero gets the smallest step. The limit does
        // not hold for very long spans: a year gets steps of 30 days, about 12 of them.
        const std::pair<std::chrono::milliseconds, std::chrono::milliseconds> cases[] = {
            { 0ms, 5min },
            { 25min, 5min },
            { 26min, 15min },
            { 5h, 1h },
            { 24h, 6h },
            { 7 * 24h, 48h },
            { 60 * 24h, 14 * 24h },
            { 365 * 24h, 30 * 24h },
        };
        for (const auto& [span, step] : cases) {
            SCOPED_TRACE(span.count());
            EXPECT_EQ(timeStep(span), step);
        }
    }

    // The expected texts include the UTC offset, so a tick with the right clock time under the
    // wrong offset fails too.
    QStringList isoTexts(const QList<QDateTime>& ticks)
    {
        QStringList texts;
        for (const QDateTime& tick : ticks)
            texts.append(tick.toString(Qt::ISODate));
        return texts;
    }

    struct TickCase {
        const char* zone;
        QDateTime from; // local wall times, read in the zone
        QDateTime to;
        std::chrono::milliseconds step;
        QStringList ticks;
    };

    TEST(TelemetrySeries, TimeTicksAlignToLocalClockTimes)
    {
        // Built while the cases are set up, before their zone is in force, so the instant it
        // stands for does not matter; just its date and time are read later.
        auto wall = [](int day, int h, int m) {
            return QDateTime(QDate(2025, 5, day), QTime(h, m), Qt::LocalTime);
        };
        // Summer time starts in Berlin on 30 March 2025, so that day has 23 hours. Adding 24 hours
        // of elapsed time to its midnight would give 01:00 on the 31st and not midnight.
        auto march = [](int day, int h, int m) {
            return QDateTime(QDate(2025, 3, day), QTime(h, m), Qt::LocalTime);
        };
        // The first tick is the first aligned clock time not before `from`: 10:07 gives 11:00 for
        // hourly steps and 10:15 for quarter hours. A tick exactly at `to` is included, as 14:00
        // shows. A range that ends before it starts gives no ticks, and neither does a step of 0,
        // which could never advance.
        const TickCase cases[] = {
            { "Europe/Moscow", wall(1, 10, 7), wall(1, 14, 0), 1h,
                { u"2025-05-01T11:00:00+03:00"_s, u"2025-05-01T12:00:00+03:00"_s,
                    u"2025-05-01T13:00:00+03:00"_s, u"2025-05-01T14:00:00+03:00"_s } },
            { "Europe/Moscow", wall(1, 10, 7), wall(1, 11, 0), 15min,
                { u"2025-05-01T10:15:00+03:00"_s, u"2025-05-01T10:30:00+03:00"_s,
                    u"2025-05-01T10:45:00+03:00"_s, u"2025-05-01T11:00:00+03:00"_s } },
            { "Europe/Moscow", wall(1, 10, 7), wall(2, 10, 7), 6h,
                { u"2025-05-01T12:00:00+03:00"_s, u"2025-05-01T18:00:00+03:00"_s,
                    u"2025-05-02T00:00:00+03:00"_s, u"2025-05-02T06:00:00+03:00"_s } },
            { "Europe/Moscow", wall(1, 10, 0), wall(8, 0, 0), 48h,
                { u"2025-05-03T00:00:00+03:00"_s, u"2025-05-05T00:00:00+03:00"_s,
                    u"2025-05-07T00:00:00+03:00"_s } },
            // Day ticks stay at midnight across the change to summer time.
            { "Europe/Berlin", march(29, 12, 0), march(31, 12, 0), 24h,
                { u"2025-03-30T00:00:00+01:00"_s, u"2025-03-31T00:00:00+02:00"_s } },
            { "Europe/Moscow", wall(1, 10, 0), wall(1, 9, 0), 1h, {} },
            { "Europe/Moscow", wall(1, 10, 0), wall(1, 12, 0), 0ms, {} },
        };
        for (const TickCase& c : cases) {
            SCOPED_TRACE(std::string(c.zone) + " " + c.from.toString(Qt::ISODate).toStdString());
            // Has to come before the conversions below and stay alive through the call to
            // timeTicks(), since the wall times are read in this zone and the ticks are aligned to
            // it.
            const test::ZoneOverride zone(c.zone);
            // Wall times in the case's zone, now that it is set.
            const QDateTime from = LocalTime::system().fromLocal(c.from.date(), c.from.time());
            const QDateTime to = LocalTime::system().fromLocal(c.to.date(), c.to.time());
            EXPECT_EQ(isoTexts(timeTicks(from, to, c.step)), c.ticks);
        }
        EXPECT_TRUE(timeTicks(QDateTime(), at(base), 1h).isEmpty());
    }

} // namespace
} // namespace korvane
