#include "app/telemetry_providers.h"

#include "app/async_provider_values.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "app/shell_providers.h"
#include "core/common/error.h"
#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "data/mesh/mesh_queries.h"

namespace korvane {

namespace {

    QSet<QString> tablesOf(const TableInfo& table) { return { table.name() }; }

} // namespace

const ProviderFamily<std::pair<quint32, TelemetryKind>, AsyncValue<QList<TelemetrySample>>>
    telemetryProvider("telemetry",
        [](ProviderRef<AsyncValue<QList<TelemetrySample>>>& ref,
            const std::pair<quint32, TelemetryKind>& key) {
            const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
            const auto [nodeNum, kind] = key;
            return liveValue(ref,
                db->watch<QList<TelemetrySample>>(
                    tablesOf(TelemetryLogTable::info()), [nodeNum, kind](Connection& connection) {
                        return selectTelemetrySamples(connection, nodeNum, kind);
                    }));
        });

const ProviderFamily<qint64, AsyncValue<std::optional<TracerouteResult>>> tracerouteProvider(
    "traceroute",
    [](ProviderRef<AsyncValue<std::optional<TracerouteResult>>>& ref, const qint64& id) {
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        const quint32 ownNum = ref.watch(ownNodeNumProvider);
        return liveValue(ref,
            db->watch<std::optional<TracerouteResult>>(tablesOf(TraceroutesTable::info()),
                [id, ownNum](Connection& connection) -> std::optional<TracerouteResult> {
                    const std::optional<TracerouteRecord> row
                        = AppDatabase::readTraceroute(connection, id);
                    if (!row)
                        return std::nullopt;
                    return TracerouteResult::parse(*row, ownNum);
                }));
    });

const ProviderFamily<quint32, AsyncValue<QList<TracerouteResult>>> tracerouteHistoryProvider(
    "tracerouteHistory",
    [](ProviderRef<AsyncValue<QList<TracerouteResult>>>& ref, const quint32& target) {
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        const quint32 ownNum = ref.watch(ownNodeNumProvider);
        return liveValue(ref,
            db->watch<QList<TracerouteResult>>(
                tablesOf(TraceroutesTable::info()), [target, ownNum](Connection& connection) {
                    QList<TracerouteResult> results;
                    const QList<TracerouteRecord> rows = AppDatabase::readTraceroutesTo(
                        connection, target, tracerouteHistoryLimit);
                    for (const TracerouteRecord& row : rows) {
                        try {
                            results.append(TracerouteResult::parse(row, ownNum));
                        } catch (const Error&) {
                            // Damaged answer: the single view shows why.
                        }
                    }
                    return results;
                }));
    });

} // namespace korvane
