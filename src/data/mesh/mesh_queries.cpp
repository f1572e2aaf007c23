/*
 * Reads telemetry, node and channel rows and maps them to typed values through the table classes.
 * The select functions work directly on a Connection; the load functions wrap them in a job for
 * Database::run and return its future. Both telemetry reads share one SQL text that takes the
 * newest rows first, then turn the result round so that callers get it oldest first.
 */
#include "data/mesh/mesh_queries.h"

#include "data/database/connection.h"
#include "data/database/database.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // JULIANDAY compares the instants; the text of a local time with its offset would sort by
    // wall clock.
    const QString newestTelemetrySql = u"SELECT id, node_num, time, kind, data FROM telemetry_log"
                                       " WHERE node_num = ? AND kind = ?"
                                       " ORDER BY JULIANDAY(time) DESC, id DESC LIMIT ?"_s;

} // namespace

QList<TelemetryLogData> selectTelemetryRows(
    Connection& connection, qint64 nodeNum, const QString& kind, int limit)
{
    const TelemetryLogTable table;
    // SQLite reads a negative LIMIT as no limit at all, so a limit below 0 is raised to 0 and
    // yields no rows.
    QList<TelemetryLogData> rows
        = connection.select(newestTelemetrySql, { nodeNum, kind, std::max(limit, 0) },
            [&table](const ResultRow& row) { return table.map(row); });
    // LIMIT keeps the head of the order, so SQL must put the newest first: of rows 1 to 5 with
    // limit 2 it returns 5, 4, and this makes it 4, 5.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

QList<Node> selectRadioNodes(Connection& connection, quint32 ownNum)
{
    static const QString sql = u"SELECT * FROM nodes WHERE on_radio = 1 OR num = ? ORDER BY num"_s;
    const NodesTable table;
    return connection.select(
        sql, { qint64(ownNum) }, [&table](const ResultRow& row) { return table.map(row); });
}

QList<MeshChannel> selectChannels(Connection& connection)
{
    // INDEX is an SQL keyword, so the column name has to stay in quotes.
    static const QString sql = u"SELECT * FROM channels ORDER BY \"index\""_s;
    const ChannelsTable table;
    return connection.select(sql, {}, [&table](const ResultRow& row) { return table.map(row); });
}

QList<TelemetrySample> selectTelemetrySamples(
    Connection& connection, qint64 nodeNum, TelemetryKind kind, int limit)
{
    // Parsed as they come, so the stored bytes of all rows are never held at once.
    const TelemetryLogTable table;
    QList<TelemetrySample> samples;
    // Only the reservation is capped: a limit of 5000 reserves 2000 places but can still return
    // 5000 samples.
    samples.reserve(std::clamp(limit, 0, telemetryRowLimit));
    connection.query(newestTelemetrySql,
        { nodeNum, telemetryKindVariantName(kind), std::max(limit, 0) }, [&](const ResultRow& row) {
            const TelemetryLogData stored = table.map(row);
            auto sample = parseSample(kind, stored.time(), stored.data());
            // The limit counts rows, not samples: a row skipped here is not replaced by an older
            // one.
            if (sample && !sample->isEmpty())
                samples.append(std::move(*sample));
        });
    std::reverse(samples.begin(), samples.end());
    return samples;
}

QFuture<QList<TelemetrySample>> loadTelemetrySamples(
    Database& database, qint64 nodeNum, TelemetryKind kind, int limit)
{
    return database.run([nodeNum, kind, limit](Connection& connection) {
        return selectTelemetrySamples(connection, nodeNum, kind, limit);
    });
}

QFuture<RadioStats> loadRadioStats(Database& database, quint32 ownNum, const QDateTime& now)
{
    return database.run([ownNum, now](Connection& connection) {
        return RadioStats::of(
            selectRadioNodes(connection, ownNum), selectChannels(connection), ownNum, now);
    });
}

} // namespace korvane
