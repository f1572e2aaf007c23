// What one telemetry page costs to prepare: 2,000 stored rows of one kind (the most the page
// reads) parsed into samples, then every chart of that kind built (groups, each metric's series
// bucketed over the whole span, value axes, time ticks). "Rows" starts from rows already read;
// "Database" reads them from a node database file first, as the page does. Environment rows
// carry six readings each (a dew point is computed too), power rows all sixteen channels.

#include "core/proto/message_codec.h"
#include "data/database/database.h"
#include "data/database/database_schema.h"
#include "data/mesh/mesh_queries.h"
#include "data/mesh/telemetry_metrics.h"
#include "data/mesh/telemetry_series.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Both benchmarks report rows per second from this count, so it has to match what storedRows()
    // makes.
    constexpr int rowCount = 2000;
    constexpr qint64 start = 1'746'057'600'000; // 2025-05-01
    // In milliseconds, like start. The 2,000 rows have 1,999 gaps of five minutes between them, so
    // the charts span 6 days, 22 hours and 35 minutes.
    constexpr qint64 spacing = 5LL * 60'000;

    // Encodes row i as a telemetry message whose readings swing with sin(i / 50). One full swing
    // takes about 314 rows, or some 26 hours, so temperature moves between 12 and 24 several times
    // over the span. The values depend on i alone, which keeps runs comparable.
    QByteArray rowBytes(TelemetryKind kind, int i)
    {
        meshtastic::Telemetry message;
        // The message holds whole seconds while start and spacing are milliseconds, hence the
        // division.
        message.set_time(quint32((start + i * spacing) / 1000));
        const double wave = std::sin(i / 50.0);
        if (kind == TelemetryKind::environment) {
            auto* metrics = message.mutable_environment_metrics();
            metrics->set_temperature(float(18 + 6 * wave));
            metrics->set_relative_humidity(float(55 - 20 * wave));
            metrics->set_barometric_pressure(float(1012 + 4 * wave));
            metrics->set_lux(float(300 + 290 * wave));
            metrics->set_voltage(float(4.9 + 0.1 * wave));
            metrics->set_current(float(120 + 30 * wave));
        } else {
            auto* metrics = message.mutable_power_metrics();
            const auto* descriptor = metrics->GetDescriptor();
            const auto* reflection = metrics->GetReflection();
            // Fills the power fields by reflection instead of naming each setter. SetFloat aborts
            // on a field of another type, so this holds only while every field is a float. Adding
            // f keeps the lines apart: field 0 swings between -1 and 1, field 3 between 2 and 4.
            for (int f = 0; f < descriptor->field_count(); ++f)
                reflection->SetFloat(metrics, descriptor->field(f), float(f + wave));
        }
        return proto::toBuffer(message);
    }

    // Rows come oldest first with ids from 1, and buildCharts() relies on that time order.
    QList<TelemetryLogData> storedRows(TelemetryKind kind)
    {
        QList<TelemetryLogData> rows;
        for (int i = 0; i < rowCount; ++i) {
            rows.append(TelemetryLogData({ .id = i + 1,
                .nodeNum = 10,
                .time = QDateTime::fromMSecsSinceEpoch(start + i * spacing, Qt::UTC),
                .kind = telemetryKindVariantName(kind),
                .data = rowBytes(kind, i) }));
        }
        return rows;
    }

    // Everything the page draws from the samples; returns the number of chart entries.
    qsizetype buildCharts(TelemetryKind kind, const QList<TelemetrySample>& samples)
    {
        // Needs at least one sample, in time order, because the first and last ones set the span
        // shared by every series and the ticks.
        const QDateTime from = samples.first().takenAt();
        const QDateTime to = samples.last().takenAt();
        qsizetype entries = 0;
        for (const ChartGroup& group : chartGroups(kind, samples)) {
            // The inverted infinities let the first value replace both bounds, whatever its sign.
            // They are reset per group, not per metric, since all lines of a group share one axis.
            double low = std::numeric_limits<double>::infinity();
            double high = -std::numeric_limits<double>::infinity();
            for (const Metric& metric : group.metrics) {
                const QList<ChartEntry> line = chartSeries(series(samples, metric.key()), from, to);
                for (const ChartEntry& entry : line) {
                    // An entry may hold no value. It is left out of the axis range but still
                    // counted in the total.
                    if (entry) {
                        low = std::min(low, entry->value);
                        high = std::max(high, entry->value);
                    }
                }
                entries += line.size();
            }
            benchmark::DoNotOptimize(niceAxis(false, low, high));
        }
        const auto step = timeStep(std::chrono::milliseconds(from.msecsTo(to)));
        benchmark::DoNotOptimize(timeTicks(from, to, step));
        return entries;
    }

    // Argument 0 picks environment and anything else power, so results are labelled power:0 and
    // power:1.
    TelemetryKind kindOf(const benchmark::State& state)
    {
        return state.range(0) == 0 ? TelemetryKind::environment : TelemetryKind::power;
    }

    void BM_TelemetryChartsFromRows(benchmark::State& state)
    {
        const TelemetryKind kind = kindOf(state);
        // Encoded before the loop, so only parsing and chart building are timed.
        const QList<TelemetryLogData> rows = storedRows(kind);
        for (auto _ : state) {
            QList<TelemetrySample> samples;
            samples.reserve(rows.size());
            for (const TelemetryLogData& row : rows) {
                auto sample = parseSample(kind, row.time(), row.data());
                // Rows that fail to parse or carry no reading are dropped before the charts are
                // built.
                if (sample && !sample->isEmpty())
                    samples.append(std::move(*sample));
            }
            benchmark::DoNotOptimize(buildCharts(kind, samples));
        }
        state.SetItemsProcessed(state.iterations() * rowCount);
    }
    BENCHMARK(BM_TelemetryChartsFromRows)
        ->ArgName("power")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond);

    void BM_TelemetryChartsFromDatabase(benchmark::State& state)
    {
        const TelemetryKind kind = kindOf(state);
        // Declared before db so that it is destroyed after it: the database closes before its
        // folder is removed.
        QTemporaryDir dir;
        Database db({ dir.filePath(u"node_10.sqlite"_s), Database::Threading::OwnThread,
            [](Connection& connection) { DatabaseSchema().createAll(connection); } });
        const QList<TelemetryLogData> rows = storedRows(kind);
        // One transaction for all rows avoids a commit per insert. Waiting for it ensures that the
        // first timed read finds every row.
        db.transaction([&rows](Connection& connection) {
              for (const TelemetryLogData& row : rows) {
                  connection.insert(TelemetryLogTable(),
                      TelemetryLogCompanion::insert(
                          row.nodeNum(), row.time(), row.kind(), row.data()));
              }
          }).waitForFinished();
        for (auto _ : state) {
            // The node number must be the one storedRows() writes. result() blocks until the read
            // is done, so the time includes the query as well as the charts.
            const QList<TelemetrySample> samples = loadTelemetrySamples(db, 10, kind).result();
            benchmark::DoNotOptimize(buildCharts(kind, samples));
        }
        state.SetItemsProcessed(state.iterations() * rowCount);
    }
    BENCHMARK(BM_TelemetryChartsFromDatabase)
        ->ArgName("power")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvane
