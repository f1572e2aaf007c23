// The environment telemetry page over 2,000 stored samples (five minutes apart, about a week):
// "Build" is what a period change costs on the UI thread (the period's samples, the chart groups,
// every card's series and axes) plus the first paint of every chart into an image, as the
// software renderer's painted items do. "NewSample" is one more stored row, from the insert to the
// page's rebuilt charts: the provider parses the node's rows again on the database's thread, then
// the page rebuilds and every chart takes its new lines. "NewSampleUiThread" is only the UI
// thread's part of that: the rebuild from the new list.

#include "app/node_providers.h"
#include "app/provider_container.h"
#include "bench_container.h"
#include "bench_wait.h"
#include "core/proto/message_codec.h"
#include "data/database/app_database.h"
#include "data/database/nodes_table.h"
#include "data/database/telemetry_log_table.h"
#include "features/nodes/telemetry_chart.h"
#include "features/nodes/telemetry_journal.h"
#include "features/nodes/telemetry_page_model.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr int telemetryPageRows = 2000;
    constexpr qint64 telemetryPageSpacing = 5LL * 60'000;

    QByteArray telemetryPageRow(int i)
    {
        meshtastic::Telemetry message;
        const double wave = std::sin(i / 50.0);
        auto* metrics = message.mutable_environment_metrics();
        metrics->set_temperature(float(18 + 6 * wave));
        metrics->set_relative_humidity(float(55 - 20 * wave));
        metrics->set_barometric_pressure(float(1012 + 4 * wave));
        metrics->set_lux(float(300 + 290 * wave));
        metrics->set_voltage(float(4.9 + 0.1 * wave));
        metrics->set_current(float(120 + 30 * wave));
        return proto::toBuffer(message);
    }

    struct TelemetryPageRig {
        bench::BenchContainer bench;
        std::unique_ptr<TelemetryPageModel> page;
        int stored = 0;

        TelemetryPageRig()
        {
            const std::shared_ptr<AppDatabase> db = bench.container.read(databaseProvider);
            const QDateTime first
                = bench.clock.now().addMSecs(-telemetryPageSpacing * (telemetryPageRows - 1));
            db->database()
                .transaction([&](Connection& connection) {
                    connection.insert(NodesTable(),
                        NodesCompanion::insert(
                            { .num = 10, .longName = u"Метеостанция"_s, .onRadio = true }));
                    for (int i = 0; i < telemetryPageRows; ++i) {
                        connection.insert(TelemetryLogTable(),
                            TelemetryLogCompanion::insert(10,
                                first.addMSecs(telemetryPageSpacing * i), u"environmentMetrics"_s,
                                telemetryPageRow(i)));
                    }
                })
                .waitForFinished();
            stored = telemetryPageRows;
            page = std::make_unique<TelemetryPageModel>(bench.container);
            page->setNodeNum(10);
            page->setKindName(u"environment"_s);
            page->setPeriod(3);
            bench::runUntil([&] { return page->journalTitle() == u"Журнал · 2000"_s; });
        }
    };

    // Paints every chart of the page into an image of `width`, as a first frame does.
    int paintTelemetryCharts(TelemetryPageModel& page, int width)
    {
        int painted = 0;
        QImage image(width, int(telemetryPlotHeight + telemetryTickRowHeight),
            QImage::Format_ARGB32_Premultiplied);
        for (TelemetryChartCardModel* card : page.cards()->cards()) {
            TelemetryChart chart;
            chart.setWidth(width);
            chart.setHeight(telemetryPlotHeight + telemetryTickRowHeight);
            chart.setCard(card);
            image.fill(Qt::white);
            QPainter painter(&image);
            chart.paint(&painter);
            benchmark::DoNotOptimize(chart.axisLabels());
            benchmark::DoNotOptimize(chart.tickLabels());
            painted += chart.lineCount();
        }
        return painted;
    }

    void BM_TelemetryPageBuild(benchmark::State& state)
    {
        TelemetryPageRig rig;
        int period = 3;
        for (auto _ : state) {
            // "7Д" and "Всё" in turn: both hold (nearly) every sample.
            period = period == 3 ? 2 : 3;
            rig.page->setPeriod(period);
            benchmark::DoNotOptimize(paintTelemetryCharts(*rig.page, 600));
        }
        state.counters["charts"] = double(rig.page->cards()->cards().size());
    }
    BENCHMARK(BM_TelemetryPageBuild)->Unit(benchmark::kMillisecond);

    void BM_TelemetryPageNewSample(benchmark::State& state)
    {
        TelemetryPageRig rig;
        // The charts stay on the page, as on screen.
        QList<std::shared_ptr<TelemetryChart>> charts;
        for (TelemetryChartCardModel* card : rig.page->cards()->cards()) {
            auto chart = std::make_shared<TelemetryChart>();
            chart->setWidth(600);
            chart->setCard(card);
            charts.append(chart);
        }
        const std::shared_ptr<AppDatabase> db = rig.bench.container.read(databaseProvider);
        for (auto _ : state) {
            rig.bench.clock.advance(std::chrono::milliseconds(telemetryPageSpacing));
            const QString before = rig.page->journalTitle();
            int rebuilt = 0;
            const QMetaObject::Connection watch = QObject::connect(
                rig.page.get(), &TelemetryPageModel::samplesChanged, [&] { ++rebuilt; });
            db->database().insert(TelemetryLogTable(),
                TelemetryLogCompanion::insert(10, rig.bench.clock.now(), u"environmentMetrics"_s,
                    telemetryPageRow(rig.stored++)));
            bench::runUntil([&] { return rebuilt > 0; });
            QObject::disconnect(watch);
            benchmark::DoNotOptimize(before);
        }
    }
    BENCHMARK(BM_TelemetryPageNewSample)->Unit(benchmark::kMillisecond);

    // The UI thread's share of a new sample: the page's rebuild from the provider's new list
    // (period, groups, every card's series and axes, the table's columns and 30 rows) and every
    // chart taking its new lines.
    void BM_TelemetryPageNewSampleUiThread(benchmark::State& state)
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QList<TelemetrySample> samples;
        for (int i = 0; i <= telemetryPageRows; ++i) {
            samples.append(*parseSample(TelemetryKind::environment,
                now.addMSecs(-telemetryPageSpacing * (telemetryPageRows - i)),
                telemetryPageRow(i)));
        }
        const QList<TelemetrySample> before = samples.mid(0, telemetryPageRows);
        TelemetryChartCards cards;
        cards.show(chartGroups(TelemetryKind::environment, before), before,
            before.constFirst().takenAt(), now);
        QList<std::shared_ptr<TelemetryChart>> charts;
        for (TelemetryChartCardModel* card : cards.cards()) {
            auto chart = std::make_shared<TelemetryChart>();
            chart->setWidth(600);
            chart->setCard(card);
            charts.append(chart);
        }
        bool longer = false;
        for (auto _ : state) {
            longer = !longer;
            const QList<TelemetrySample> shown = inPeriod(longer ? samples : before, {}, now);
            cards.show(chartGroups(TelemetryKind::environment, shown), shown,
                shown.constFirst().takenAt(), now);
            const QList<Metric> columns
                = telemetryJournalColumns(TelemetryKind::environment, shown);
            qsizetype cells = 0;
            for (qsizetype i = 0; i < 30; ++i) {
                for (const Metric& metric : columns)
                    cells
                        += telemetryJournalCell(metric, shown.at(shown.size() - 1 - i)).text.size();
            }
            benchmark::DoNotOptimize(cells);
        }
    }
    BENCHMARK(BM_TelemetryPageNewSampleUiThread)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvane
