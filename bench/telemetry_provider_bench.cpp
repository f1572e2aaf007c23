// What a chart watching one node's telemetry costs per received telemetry message: the node
// database already holds 2,000 rows of the kind (the most the chart reads), one more row is
// stored, and the telemetry provider re-reads and re-parses the newest 2,000 rows on the
// database's thread and hands the new samples to the chart. Timed from the write to the
// provider's new value on the UI thread, as the application sees it.

#include "app/app_paths.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "app/telemetry_providers.h"
#include "bench_wait.h"
#include "core/proto/message_codec.h"
#include "data/database/app_database.h"
#include "data/database/connection.h"

#include "meshtastic/telemetry.pb.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr int rowCount = 2000;
    constexpr quint32 nodeNum = 10;
    const QDateTime start = QDateTime(QDate(2025, 5, 1), QTime(0, 0), Qt::UTC);

    TelemetryLogCompanion row(int i)
    {
        meshtastic::Telemetry message;
        auto* metrics = message.mutable_device_metrics();
        const double wave = std::sin(i / 50.0);
        metrics->set_battery_level(uint32_t(60 + 30 * wave));
        metrics->set_voltage(float(3.9 + 0.2 * wave));
        metrics->set_channel_utilization(float(12 + 5 * wave));
        metrics->set_air_util_tx(float(2 + wave));
        metrics->set_uptime_seconds(uint32_t(3600 + i * 300));
        return TelemetryLogCompanion::insert(
            nodeNum, start.addSecs(300LL * i), u"deviceMetrics"_s, proto::toBuffer(message));
    }

    void BM_TelemetryRecomputeOnInsert(benchmark::State& state)
    {
        QTemporaryDir dir;
        ProviderContainer container;
        container.overrideValue(appPathsProvider, AppPaths::under(dir.path()));
        const std::shared_ptr<AppDatabase> db = container.read(databaseProvider);
        bench::awaitFuture(db->database().transaction([](Connection& connection) {
            for (int i = 0; i < rowCount; ++i)
                connection.insert(TelemetryLogTable(), row(i));
        }));

        const auto key = std::make_pair(nodeNum, TelemetryKind::device);
        int deliveries = 0;
        qsizetype shown = 0;
        ProviderSubscription chart = container.listen(
            telemetryProvider(key), [&](const AsyncValue<QList<TelemetrySample>>& samples) {
                if (samples.hasValue()) {
                    ++deliveries;
                    shown = samples.value().size();
                }
            });
        bench::runUntil([&] { return deliveries > 0; });

        int next = rowCount;
        for (auto _ : state) {
            const int before = deliveries;
            QElapsedTimer timer;
            timer.start();
            db->database().insert(TelemetryLogTable(), row(next++));
            bench::runUntil([&] { return deliveries != before; });
            state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        }
        if (shown != rowCount)
            state.SkipWithError("the chart did not hold 2,000 samples");
        state.counters["samples"] = double(shown);
        chart.reset();
        container.dispose();
    }
    BENCHMARK(BM_TelemetryRecomputeOnInsert)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvane
