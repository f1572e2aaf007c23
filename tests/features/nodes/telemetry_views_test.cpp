// The telemetry views: the chart's layout arithmetic, the value and time texts and the sample
// table's cells as tables of cases; the section and page models against a container over a
// temporary node database, the application's own packet writer and the fake radio on 127.0.0.1.

#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/provider_container.h"
#include "core/common/local_time.h"
#include "core/proto/message_codec.h"
#include "data/database/telemetry_log_table.h"
#include "data/mesh/last_heard_text.h"
#include "data/mesh/node_facts.h"
#include "data/mesh/telemetry_metrics.h"
#include "features/nodes/telemetry_chart_layout.h"
#include "features/nodes/telemetry_journal.h"
#include "features/nodes/telemetry_page.h"
#include "features/nodes/telemetry_page_model.h"
#include "features/nodes/telemetry_section_model.h"
#include "ui/kit/toasts.h"

#include "node_models_fixture.h"

#include "meshtastic/telemetry.pb.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::resultOf;
    using test::waitUntil;

    // Finds a metric by its key. An unknown key records a failure but still returns the kind's
    // first metric, so the caller gets a valid reference and the test goes on to report more. The
    // reference points into the list that metricsOf() gives.
    const Metric& telemetryMetricNamed(TelemetryKind kind, const QString& key)
    {
        for (const Metric& metric : metricsOf(kind)) {
            if (metric.key() == key)
                return metric;
        }
        ADD_FAILURE() << "no metric " << key.toStdString();
        return metricsOf(kind).constFirst();
    }

    // --- layout arithmetic

    TEST(TelemetryChartLayout, TickLabelsStartAt24AndEndAtWidthLess40)
    {
        struct TickCase {
            const char* name;
            qint64 tick;
            qint64 start;
            qint64 end;
            double width;
            double left;
        };
        // The left edge is 24 plus the elapsed share of width less 44, held between 24 and width
        // less 40. At width 400, halfway gives 0.5 * 356 + 24 = 202, while a tick at now would
        // give 380 and is held at 360. At width 50 the upper limit would be 10, and the lower
        // limit of 24 wins. A span of zero or less also gives 24 instead of a division by zero.
        const TickCase cases[] = {
            { "at the start", 1000, 1000, 2000, 400, 24 },
            { "at now", 2000, 1000, 2000, 400, 360 },
            { "halfway", 1500, 1000, 2000, 400, 0.5 * 356 + 24 },
            { "a quarter", 1250, 1000, 2000, 400, 0.25 * 356 + 24 },
            { "ahead of now", 5000, 1000, 2000, 400, 360 },
            { "before the start", 0, 1000, 2000, 400, 24 },
            { "equal times", 1000, 1000, 1000, 400, 24 },
            { "end before start", 1000, 2000, 1000, 400, 24 },
            { "narrow item", 1500, 1000, 2000, 50, 24 },
        };
        for (const TickCase& c : cases) {
            SCOPED_TRACE(c.name);
            const double left = telemetryTickLeft(c.tick, c.start, c.end, c.width);
            EXPECT_TRUE(std::isfinite(left));
            EXPECT_DOUBLE_EQ(left, c.left);
        }
    }

    // The axis ends at the later of now and the newest sample, but at least 1 ms after the start.
    // Positions are shares of end minus start, so that millisecond keeps the divisor above zero.
    TEST(TelemetryChartLayout, AxisEndIsNeverAtOrBeforeTheStart)
    {
        const QDateTime start(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
        struct EndCase {
            const char* name;
            QDateTime now;
            QDateTime newest;
            QDateTime end;
        };
        // The last case passes a null newest time, as for a chart without samples: it must not
        // count as a moment, and the start then decides the end.
        const EndCase cases[] = {
            { "now", start.addSecs(60), start.addSecs(30), start.addSecs(60) },
            { "a sample ahead of the clock", start.addSecs(60), start.addSecs(600),
                start.addSecs(600) },
            { "start equals now", start, start, start.addMSecs(1) },
            { "the clock behind the start", start.addSecs(-60), {}, start.addMSecs(1) },
        };
        for (const EndCase& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(telemetryAxisEnd(start, c.now, c.newest), c.end);
        }
    }

    // The step decides the format, not the tick: the same moment reads 05:04 at steps below a day
    // and 07.03 from 24 hours on. With steps of a day or more the ticks fall on midnight, where a
    // time would tell nothing.
    TEST(TelemetryChartLayout, TickTextSwitchesToTheDayFromADayStep)
    {
        const QDateTime tick(QDate(2026, 3, 7), QTime(5, 4), Qt::UTC);
        EXPECT_EQ(telemetryTickText(tick, 5min), u"05:04"_s);
        EXPECT_EQ(telemetryTickText(tick, 12h), u"05:04"_s);
        EXPECT_EQ(telemetryTickText(tick, 24h), u"07.03"_s);
        EXPECT_EQ(telemetryTickText(tick, 7 * 24h), u"07.03"_s);
    }

    TEST(TelemetryChartLayout, WeekOfDataHasDayTicksWithinTheRow)
    {
        const LocalTime& local = LocalTime::system();
        const QDateTime now(QDate(2026, 3, 8), QTime(15, 30), Qt::UTC);
        const QDateTime start = now.addDays(-7);
        QList<SeriesPoint> points;
        // 169 hourly points from the start up to and including now, with values cycling from 20 to
        // 24.
        for (int hour = 0; hour <= 7 * 24; ++hour)
            points.append({ start.addSecs(3600LL * hour), 20.0 + hour % 5 });
        const Metric& temperature
            = telemetryMetricNamed(TelemetryKind::environment, u"temperature"_s);
        const TelemetryChartPlan plan = telemetryChartPlan(
            { { temperature, telemetrySeriesColor(0), points } }, start, now, local);
        // Seven days get a tick every second day, which puts the labels in day form.
        EXPECT_EQ(plan.step, std::chrono::milliseconds(48h));
        ASSERT_FALSE(plan.ticks.isEmpty());
        const double width = 600;
        for (const QDateTime& tick : plan.ticks) {
            // Ticks lie on midnight of the zone handed to the plan, not on multiples of the step
            // counted from the start, which is at 15:30 UTC.
            EXPECT_EQ(tick.time(), QTime(0, 0));
            const double left = telemetryTickLeft(tick.toMSecsSinceEpoch(),
                start.toMSecsSinceEpoch(), plan.end.toMSecsSinceEpoch(), width);
            EXPECT_GE(left, 24);
            EXPECT_LE(left, width - 40);
            // Day labels such as 07.03 have five characters with a dot in the middle; a time label
            // would have a colon there.
            EXPECT_EQ(telemetryTickText(tick, plan.step).size(), 5);
            EXPECT_EQ(telemetryTickText(tick, plan.step).at(2), u'.');
        }
    }

    TEST(TelemetryChartLayout, FutureAndEqualTimesGiveFinitePositions)
    {
        const QDateTime now(QDate(2026, 3, 8), QTime(15, 30), Qt::UTC);
        const Metric& voltage = telemetryMetricNamed(TelemetryKind::device, u"voltage"_s);
        struct PlanCase {
            const char* name;
            QList<SeriesPoint> points;
            QDateTime start;
        };
        // Each case would leave no room between start and end if the plan took `now` as it is, or
        // has points that share one x. In the first, the start is an hour ahead of the clock, so
        // the axis has to reach the sample two hours ahead.
        const PlanCase cases[] = {
            { "a sample ahead of the clock, all from it",
                { { now.addSecs(3600), 4.1 }, { now.addSecs(7200), 4.2 } }, now.addSecs(3600) },
            { "two samples at now", { { now, 4.1 }, { now, 4.2 } }, now },
            { "duplicate times", { { now.addSecs(-60), 4.1 }, { now.addSecs(-60), 4.1 } },
                now.addSecs(-60) },
        };
        for (const PlanCase& c : cases) {
            SCOPED_TRACE(c.name);
            const TelemetryChartPlan plan = telemetryChartPlan(
                { { voltage, telemetrySeriesColor(0), c.points } }, c.start, now);
            EXPECT_GT(plan.end, plan.start);
            // At width 300 the plot runs from 44, right of the value labels, to 300. A zero span
            // would show up here as NaN or infinite x values.
            for (const TelemetryChartPixels& line : telemetryChartPixels(plan, 300)) {
                for (const QList<QPointF>& run : line.runs) {
                    for (const QPointF& point : run) {
                        EXPECT_TRUE(std::isfinite(point.x()) && std::isfinite(point.y()));
                        EXPECT_GE(point.x(), 44);
                        EXPECT_LE(point.x(), 300);
                    }
                }
            }
            for (const QDateTime& tick : plan.ticks) {
                const double left = telemetryTickLeft(tick.toMSecsSinceEpoch(),
                    plan.start.toMSecsSinceEpoch(), plan.end.toMSecsSinceEpoch(), 300);
                EXPECT_GE(left, 24);
                // 260 is the width of 300 less the 40 kept free for a label.
                EXPECT_LE(left, 260);
            }
        }
    }

    TEST(TelemetryChartLayout, EqualValuesWidenTheAxisAndBadValuesAreNotDrawn)
    {
        const QDateTime now(QDate(2026, 3, 8), QTime(15, 30), Qt::UTC);
        QList<SeriesPoint> points;
        // 2000 equal samples 40 s apart reach back 80000 s, about 22 hours, so all of them fall
        // within the 24-hour axis and there are far too many to draw one by one.
        for (int i = 0; i < 2000; ++i)
            points.append({ now.addSecs(-40LL * (2000 - i)), 1013.0 });
        // The two bad values are the newest samples, so a plan that let them through would spoil
        // both the axis range and the last entry.
        points.append({ now.addSecs(-5), std::numeric_limits<double>::quiet_NaN() });
        points.append({ now.addSecs(-4), std::numeric_limits<double>::infinity() });
        const Metric& pressure = telemetryMetricNamed(TelemetryKind::environment, u"pressure"_s);
        const TelemetryChartPlan plan = telemetryChartPlan(
            { { pressure, telemetrySeriesColor(0), points } }, now.addSecs(-86400), now);
        // With equal values the range has no height, and a value's share of it would divide by
        // zero. The axis must therefore open on both sides of 1013.
        EXPECT_LT(plan.axis.lower, 1013.0);
        EXPECT_GT(plan.axis.upper, 1013.0);
        ASSERT_EQ(plan.lines.size(), 1);
        // The samples are thinned into buckets; the extra one leaves room for an entry beyond the
        // bucket count.
        EXPECT_LE(plan.lines.first().entries.size(), maxChartBuckets + 1);
        // An entry without a value marks a break in the line, so emptiness is tested first. The
        // bad samples may leave such a break but never a drawn value.
        for (const ChartEntry& entry : plan.lines.first().entries)
            EXPECT_TRUE(!entry || entry->value == 1013.0);
        // The grid must start and end exactly on the axis limits, hence the comparison without
        // tolerance.
        const QList<double> grid = telemetryGridValues(plan.axis);
        EXPECT_EQ(grid.first(), plan.axis.lower);
        EXPECT_EQ(grid.last(), plan.axis.upper);
    }

    TEST(TelemetryChartLayout, PaletteAndTooltip)
    {
        // Index 9 must still give a colour, so a chart can number its lines without checking the
        // size of the palette. The first colour is also the one the screenshot test looks for.
        EXPECT_EQ(telemetrySeriesColor(0).rgba(), 0xFF43A047u);
        EXPECT_EQ(telemetrySeriesColor(7).rgba(), 0xFF6D4C41u);
        EXPECT_EQ(telemetrySeriesColor(9).rgba(), 0xFF1E88E5u);

        const LocalTime& local = LocalTime::system();
        const QDateTime now(QDate(2026, 3, 8), QTime(15, 30), Qt::UTC);
        const Metric& temperature
            = telemetryMetricNamed(TelemetryKind::environment, u"temperature"_s);
        const Metric& humidity = telemetryMetricNamed(TelemetryKind::environment, u"humidity"_s);
        const TelemetryChartPlan plan = telemetryChartPlan(
            { { temperature, telemetrySeriesColor(0),
                  { { now.addSecs(-3600), 20.25 }, { now.addSecs(-1800), 21.0 } } },
                { humidity, telemetrySeriesColor(1),
                    { { now.addSecs(-3600), 40 }, { now.addSecs(-1800), 45 } } } },
            now.addSecs(-3600), now, local);
        // The samples lie at the start and the middle of the hour, near x 44 and 222 at width 400.
        // The pointer at 300 is 78 away from the closer one, beyond the reach of 24, so nothing is
        // shown. At 46 it is 2 away from the first, and both lines answer.
        const TelemetryTooltip far = telemetryTooltipAt(plan, { 300, 10 }, 400, 24, local);
        EXPECT_TRUE(far.items.isEmpty());
        const TelemetryTooltip near = telemetryTooltipAt(plan, { 46, 10 }, 400, 24, local);
        ASSERT_EQ(near.items.size(), 2);
        EXPECT_TRUE(near.items.at(0).text.startsWith(temperature.shortTitle() + u": "_s));
        // The time stands on a line of its own at the end of the last item, taken from the drawn
        // entry and converted to the zone passed in.
        EXPECT_TRUE(near.items.at(1).text.endsWith(u"\n"_s
            + dateTimeText(
                local.toLocal(plan.lines.at(1).entries.first()->time.toMSecsSinceEpoch()))));
        EXPECT_EQ(near.items.at(1).color, telemetrySeriesColor(1));
        // Kept inside on both axes.
        const QRectF bounds(0, 0, 400, 180);
        // The box is centred on the pointer with its bottom edge 8 above it: at (200, 100) a box
        // of 100 by 40 lands at 200 - 50 = 150 and 100 - 40 - 8 = 52. In the corners, x is held
        // between 0 and 300, and at the top, where y would be -48, it becomes 8.
        EXPECT_EQ(telemetryTooltipPosition({ 0, 0 }, { 100, 40 }, bounds), QPointF(0, 8));
        EXPECT_EQ(telemetryTooltipPosition({ 400, 180 }, { 100, 40 }, bounds), QPointF(300, 132));
        EXPECT_EQ(telemetryTooltipPosition({ 200, 100 }, { 100, 40 }, bounds), QPointF(150, 52));
    }

    // --- texts

    TEST(TelemetryTexts, ValueTextRoundsHalvesAwayFromZero)
    {
        struct ValueCase {
            TelemetryKind kind;
            const char* key;
            double value;
            QString text;
        };
        // 4.125 and -0.25 are exact in binary, so they are true halves: rounding to even would
        // give 4.12 and -0.2. The uptime of 11549.6 s must be rounded to 11550 whole seconds
        // before it is turned into text, not cut off.
        const ValueCase cases[] = {
            { TelemetryKind::device, "voltage", 4.125, u"4.13 В"_s },
            { TelemetryKind::environment, "temperature", -0.25, u"-0.3 °C"_s },
            { TelemetryKind::device, "uptime", 3 * 3600 + 12 * 60 + 29.6,
                uptimeText(3 * 3600 + 12 * 60 + 30) },
            { TelemetryKind::device, "uptime", 2 * 86400 + 5 * 3600, u"2 д 5 ч"_s },
        };
        for (const ValueCase& c : cases) {
            SCOPED_TRACE(c.key);
            EXPECT_EQ(valueText(telemetryMetricNamed(c.kind, QString::fromLatin1(c.key)), c.value),
                c.text);
        }
    }

    TEST(TelemetryTexts, DateTimeTextInTheValuesOwnZone)
    {
        struct MomentCase {
            QDateTime moment;
            QString text;
        };
        // The text uses the zone the value carries and converts nothing: 23:30 UTC moved to +3
        // hours reads 02:30 of the next day. Seconds are dropped, not rounded, so 23:59:59 stays
        // 23:59, and an invalid moment gives an empty text.
        const MomentCase cases[] = {
            { QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC), u"02.01 03:04"_s },
            { QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), QTimeZone(3 * 3600)),
                u"31.12 23:59"_s },
            { QDateTime(QDate(2026, 12, 31), QTime(23, 30), Qt::UTC)
                    .toTimeZone(QTimeZone(3 * 3600)),
                u"01.01 02:30"_s },
            { QDateTime(), QString() },
        };
        for (const MomentCase& c : cases)
            EXPECT_EQ(dateTimeText(c.moment), c.text);
    }

    TEST(TelemetryJournalTable, CellsAndColumns)
    {
        const QDateTime at(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC);
        // The first sample has no battery value but its last argument is true, which the battery
        // cell shows as mains power. The second holds its channel utilisation of 180 among the
        // rejected values, not the accepted ones.
        const QList<TelemetrySample> samples {
            TelemetrySample(at, { { u"voltage"_s, 4.125 } }, {}, true),
            TelemetrySample(at.addSecs(60), { { u"voltage"_s, 4.0 }, { u"uptime"_s, 60 } },
                { { u"chUtil"_s, 180 } }, false),
        };
        QStringList keys;
        for (const Metric& metric : telemetryJournalColumns(TelemetryKind::device, samples))
            keys << metric.key();
        // A column appears when some sample has something to show in it, even if that is only the
        // mains mark or a rejected value. Uptime has a value in the second sample and still gets
        // no column.
        EXPECT_EQ(keys, (QStringList { u"battery"_s, u"voltage"_s, u"chUtil"_s }));

        const Metric& battery = telemetryMetricNamed(TelemetryKind::device, u"battery"_s);
        const Metric& voltage = telemetryMetricNamed(TelemetryKind::device, u"voltage"_s);
        const Metric& util = telemetryMetricNamed(TelemetryKind::device, u"chUtil"_s);
        EXPECT_EQ(telemetryJournalCell(battery, samples.at(0)),
            (TelemetryJournalCell { u"сеть"_s, false }));
        // The dash stands for a reading the sample does not have, which differs from both a zero
        // and a rejected value.
        EXPECT_EQ(
            telemetryJournalCell(battery, samples.at(1)), (TelemetryJournalCell { u"—"_s, false }));
        EXPECT_EQ(telemetryJournalCell(voltage, samples.at(0)),
            (TelemetryJournalCell { u"4.13"_s, false }));
        // A rejected value stays visible with a question mark, and the flag lets the view style it
        // differently.
        EXPECT_EQ(telemetryJournalCell(util, samples.at(1)).text.endsWith(u'?'), true);
        EXPECT_TRUE(telemetryJournalCell(util, samples.at(1)).rejected);
        // The unit is written once in the header, which is why the voltage cell above is a bare
        // 4.13.
        EXPECT_EQ(telemetryJournalHeader(voltage), voltage.shortTitle() + u", В"_s);
    }

    // --- models over the container

    class TelemetryViewsTest : public test::NodeModelsFixture {
    protected:
        // 268435457 in decimal, the form in which it appears in the routes expected below.
        static constexpr quint32 peerNum = 0x10000001;

        TelemetryViewsTest()
        {
            // Chosen before makeContainer(), so that the container is built with the application's
            // own packet writer. The mirror is then switched off before any model reads its
            // provider.
            realWriter = true;
            makeContainer();
            container->overrideWith(mirrorActiveProvider, [](ProviderRef<bool>&) { return false; });
            radio.node().addNeighbours(1, peerNum);
        }

        // Writes a row straight into the log, past the radio and the packet router. `kind` only
        // names the row, so the caller has to fill the matching part of `telemetry`. Waiting for
        // the insert means the row is stored on return, though a model may still need a moment to
        // show it.
        void storeSample(quint32 num, TelemetryKind kind, const QDateTime& time,
            const meshtastic::Telemetry& telemetry)
        {
            const std::string bytes = telemetry.SerializeAsString();
            resultOf(database()->database().insert(TelemetryLogTable(),
                TelemetryLogCompanion::insert(num, time, telemetryKindVariantName(kind),
                    QByteArray(bytes.data(), qsizetype(bytes.size())))));
        }
        void storeTemperature(quint32 num, const QDateTime& time, double celsius)
        {
            meshtastic::Telemetry telemetry;
            telemetry.mutable_environment_metrics()->set_temperature(float(celsius));
            storeSample(num, TelemetryKind::environment, time, telemetry);
        }

        // Clears the shown toasts and returns the text of the next one.
        void clearToasts()
        {
            // Toasts are one instance shared by the whole process, so those of an earlier step or
            // test would otherwise be read as the next one. Row 0 is removed until none is left.
            Toasts* toasts = Toasts::instance();
            while (toasts->count() > 0)
                toasts->dismiss(toasts->data(toasts->index(0), Toasts::IdRole).toInt());
        }
        // Waits for a toast and gives the text of the first row, so call clearToasts() before the
        // action under test. When none comes in time the text is null, and the comparison in the
        // test fails.
        QString nextToast()
        {
            Toasts* toasts = Toasts::instance();
            if (!waitUntil([&] { return toasts->count() > 0; }))
                return {};
            return toasts->data(toasts->index(0), Toasts::TextRole).toString();
        }

        // The Telemetry messages the radio received for node `num`, wanting an answer.
        QList<meshtastic::Telemetry> requestsTo(quint32 num)
        {
            QList<meshtastic::Telemetry> requests;
            for (const meshtastic::MeshPacket& packet : radio.packets()) {
                if (packet.to() != num || packet.decoded().portnum() != meshtastic::TELEMETRY_APP)
                    continue;
                // Checked for each matching packet, so every test that counts requests also proves
                // that they ask for an answer.
                EXPECT_TRUE(packet.decoded().want_response());
                meshtastic::Telemetry telemetry;
                telemetry.ParseFromString(packet.decoded().payload());
                requests.append(telemetry);
            }
            return requests;
        }

        // Joins title, subtitle and route of each row into one string, so that a single comparison
        // covers the order and the contents of the list.
        static QStringList rowTexts(TelemetrySectionModel& model)
        {
            QStringList texts;
            for (const TelemetrySectionRows::Row& row : model.rows()->rows())
                texts << row.title + u" | "_s + row.subtitle + u" | "_s + row.location;
            return texts;
        }

        test::FakeRadio radio { test::FakeNode::standard(0x1234abcd, u"Свой"_s, u"СВ"_s) };
    };

    TEST_F(TelemetryViewsTest, SectionRowsFollowTheSamplesOfTheRadio)
    {
        connectToRadio(radio);
        TelemetrySectionModel model(*container);
        model.setNodeNum(peerNum);
        // Asking needs the connection and a node known to the radio, not earlier samples: the
        // section is still empty here.
        EXPECT_TRUE(waitUntil([&] { return model.canRequest(); }));
        EXPECT_TRUE(model.rows()->count() == 0);
        EXPECT_EQ(model.requestSubtitle(), u"Замеров по радио пока нет"_s);
        // The order matters beyond the menu: request() takes an index into this list, so 1 asks
        // for environment metrics and 4 for local statistics.
        EXPECT_EQ(model.menuLabels(),
            (QStringList { u"Метрики устройства"_s, u"Метрики окружения"_s,
                u"Метрики качества воздуха"_s, u"Метрики питания"_s, u"Локальная статистика"_s }));

        // A packet through the radio and the packet router.
        meshtastic::Telemetry environment;
        environment.mutable_environment_metrics()->set_temperature(21.5f);
        meshtastic::FromRadio message;
        meshtastic::MeshPacket* packet = message.mutable_packet();
        packet->set_from(peerNum);
        // The broadcast address: telemetry sent to everyone must be logged under its sender, not
        // its addressee.
        packet->set_to(0xffffffff);
        packet->set_id(777);
        // Stamped from the test's clock, because the row's age is measured against that clock
        // after it is advanced.
        packet->set_rx_time(quint32(clock.now().toSecsSinceEpoch()));
        packet->mutable_decoded()->set_portnum(meshtastic::TELEMETRY_APP);
        packet->mutable_decoded()->set_payload(environment.SerializeAsString());
        radio.send(message);
        ASSERT_TRUE(waitUntil([&] { return model.rows()->count() == 1; }));
        EXPECT_EQ(model.requestSubtitle(), u"Нода ответит текущими значениями"_s);

        // One written directly, of an earlier time and another kind.
        meshtastic::Telemetry device;
        device.mutable_device_metrics()->set_voltage(4.1f);
        storeSample(peerNum, TelemetryKind::device, clock.now().addSecs(-3 * 3600), device);
        // A blob that does not decode is left out and changes nothing.
        resultOf(database()->database().insert(TelemetryLogTable(),
            TelemetryLogCompanion::insert(
                peerNum, clock.now(), u"powerMetrics"_s, QByteArray("\xff\xff\xff", 3))));
        ASSERT_TRUE(waitUntil([&] { return model.rows()->count() == 2; }));
        // No row changes here, only the clock, so the texts must refresh as time passes.
        advance(5min);
        // Rows follow the order of the menu, not of time: the device row comes first though it is
        // three hours older. The extra 300 s undo the advance, since clock.now() is already five
        // minutes later than when the sample was stored.
        const QStringList expected { u"Метрики устройства | "_s
                + lastHeardText(clock.now().addSecs(-3 * 3600 - 300), clock.now())
                + u" | /node/268435457/telemetry/device"_s,
            u"Метрики окружения | 5 мин назад | /node/268435457/telemetry/environment"_s };
        EXPECT_TRUE(waitUntil([&] { return rowTexts(model) == expected; }))
            << rowTexts(model).join(u'\n').toStdString();
    }

    TEST_F(TelemetryViewsTest, RequestsReachTheRadioAndShowTheirToast)
    {
        connectToRadio(radio);
        TelemetrySectionModel section(*container);
        section.setNodeNum(peerNum);
        ASSERT_TRUE(waitUntil([&] { return section.canRequest(); }));

        clearToasts();
        // Each toast is awaited before the next request, so both packets have been sent, and in a
        // known order, when the radio's list is read.
        section.request(1);
        EXPECT_EQ(nextToast(), u"Запрос отправлен — ждём ответ"_s);
        clearToasts();
        section.request(4);
        EXPECT_EQ(nextToast(), u"Запрос отправлен — ждём ответ"_s);
        const QList<meshtastic::Telemetry> sent = requestsTo(peerNum);
        ASSERT_EQ(sent.size(), 2);
        EXPECT_TRUE(sent.at(0).has_environment_metrics());
        EXPECT_TRUE(sent.at(1).has_local_stats());

        TelemetryPageModel page(*container);
        page.setNodeNum(peerNum);
        page.setKindName(u"airQuality"_s);
        ASSERT_TRUE(waitUntil([&] { return page.canRequest(); }));
        EXPECT_EQ(page.title(), u"Метрики качества воздуха"_s);
        // From here the radio answers with a routing error. The request still arrives there, so
        // the count grows to 3 while the toast reports that the node did not confirm.
        radio.setPacketAnswer(test::FakeRadio::PacketAnswer::routingError, 8);
        clearToasts();
        page.request();
        EXPECT_EQ(nextToast(), u"Нода не подтвердила команду"_s);
        ASSERT_EQ(requestsTo(peerNum).size(), 3);
        EXPECT_TRUE(requestsTo(peerNum).at(2).has_air_quality_metrics());
        clearToasts();

        // Disconnected: both controls off, nothing is sent.
        test::startTask(container->read(radioProvider)->disconnect());
        ASSERT_TRUE(waitUntil([&] { return !section.canRequest() && !page.canRequest(); }));
        section.request(0);
        page.request();
        // Waits the full 50 ms, since the condition is never true. A packet sent by mistake would
        // have time to arrive and raise the count above 3.
        waitUntil([] { return false; }, 50ms);
        EXPECT_EQ(requestsTo(peerNum).size(), 3);
    }

    TEST_F(TelemetryViewsTest, MirrorOnlyNodeCannotBeAskedEvenWithTelemetry)
    {
        connectToRadio(radio);
        storeNode({ .num = 77, .longName = u"Зеркальная"_s, .onRadio = false, .onMirror = true });
        storeTemperature(77, clock.now().addSecs(-60), 20);
        TelemetrySectionModel section(*container);
        section.setNodeNum(77);
        TelemetryPageModel page(*container);
        page.setNodeNum(77);
        page.setKindName(u"environment"_s);
        // Both models must have loaded first, otherwise canRequest() would be false merely because
        // they know nothing of the node yet.
        ASSERT_TRUE(waitUntil([&] { return section.rows()->count() == 1 && page.hasNode(); }));
        // Shows that the connection itself allows sending, so the refusals below come from the
        // node being known from the mirror only.
        EXPECT_TRUE(container->read(canSendProvider));
        EXPECT_FALSE(section.canRequest());
        EXPECT_FALSE(page.canRequest());
        EXPECT_EQ(page.nodeName(), u"Зеркальная"_s);
    }

    TEST_F(TelemetryViewsTest, PagePeriodsTableAndBadKind)
    {
        prepare();
        storeNode({ .num = 42, .onRadio = true });
        const QDateTime now = clock.now();
        // One sample a minute, from 65 minutes to 1 minute ago. With those of 3 and 10 days ago,
        // each longer period takes in more rows: 60, 65, 66 and 67.
        for (int i = 0; i < 65; ++i)
            storeTemperature(42, now.addSecs(-60LL * (65 - i)), 20 + i * 0.1);
        storeTemperature(42, now.addDays(-3), 5);
        storeTemperature(42, now.addDays(-10), 1);

        TelemetryPageModel page(*container);
        page.setNodeNum(42);
        page.setKindName(u"environment"_s);
        ASSERT_TRUE(waitUntil([&] { return !page.isEmpty(); }));
        // A node without a long name is shown by its number, as an exclamation mark and eight hex
        // digits: 42 is 2a.
        EXPECT_EQ(page.nodeName(), u"!0000002a"_s);
        EXPECT_EQ(page.periodIndex(), 1);
        EXPECT_EQ(page.journalTitle(), u"Журнал · 65"_s);
        // The table opens with 30 rows and grows by 30: 30, 60, then 90 allowed but only 65
        // present, which leaves nothing more to show.
        EXPECT_EQ(page.shownRows(), 30);
        EXPECT_EQ(page.journalHeaders().first(), u"Время"_s);
        // The newest sample comes first, the one taken a minute ago.
        EXPECT_EQ(page.journalRows().first().toList().first().toMap().value(u"text"_s).toString(),
            dateTimeText(LocalTime::system().toLocal(now.addSecs(-60))));
        page.showMore();
        EXPECT_EQ(page.shownRows(), 60);
        page.showMore();
        EXPECT_EQ(page.shownRows(), 65);
        EXPECT_FALSE(page.hasMore());
        ASSERT_EQ(page.cards()->cards().size(), 1);
        TelemetryChartCardModel* card = page.cards()->cards().first();
        EXPECT_TRUE(card->hasChart());

        page.setPeriod(2);
        EXPECT_EQ(page.journalTitle(), u"Журнал · 66"_s);
        EXPECT_EQ(page.shownRows(), 66) << "90 rows stay allowed while the table stays";
        // The pointer is compared, not the contents: a kept card model lets its view stay in place
        // when the period changes.
        EXPECT_EQ(page.cards()->cards().first(), card) << "the card of the group stays";
        page.setPeriod(3);
        EXPECT_EQ(page.journalTitle(), u"Журнал · 67"_s);
        // The longest period has no fixed length, so its axis starts at the oldest sample.
        EXPECT_EQ(page.periodStart(), LocalTime::system().toLocal(now.addDays(-10)));
        page.setPeriod(0);
        // Ages of 1 to 60 minutes are counted, so the sample exactly an hour old still belongs to
        // the period.
        EXPECT_EQ(page.journalTitle(), u"Журнал · 60"_s);

        TelemetryPageModel unknown(*container);
        unknown.setNodeNum(42);
        unknown.setKindName(u"foo"_s);
        // Checked without waiting: an unknown kind has nothing to load, and the page stays empty
        // and untitled although the node has samples.
        EXPECT_TRUE(unknown.isEmpty());
        EXPECT_TRUE(unknown.title().isEmpty());
    }

} // namespace
} // namespace korvane
