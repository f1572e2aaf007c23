#pragma once

#include "data/database/channels_table.h"
#include "data/database/nodes_table.h"
#include "data/database/telemetry_log_table.h"
#include "data/mesh/radio_stats.h"
#include "data/mesh/telemetry_kind.h"
#include "data/mesh/telemetry_sample.h"
#include "korvane_app_export.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>

// The reads behind the telemetry charts and the radio counters, as plain functions over the typed
// database layer: the Connection forms run inside a job on the database's thread, the Database
// forms submit such a job and also do the parsing there, off the UI thread. Every failure of the
// database reaches the caller (DatabaseError and its subclasses).
namespace korvane {

class Connection;
class Database;

// How many telemetry rows of one node and kind the charts read at most.
inline constexpr int telemetryRowLimit = 2000;

// The `limit` newest `telemetry_log` rows of the node whose kind is `kind`, oldest first. Rows
// are ordered by the instant of their time (stored texts in UTC and with offsets mixed), then by
// id.
KORVANE_APP_EXPORT QList<TelemetryLogData> selectTelemetryRows(
    Connection& connection, qint64 nodeNum, const QString& kind, int limit);

// The `nodes` rows on the radio and the row of the own node, by number.
KORVANE_APP_EXPORT QList<Node> selectRadioNodes(Connection& connection, quint32 ownNum);
// Every `channels` row, by index.
KORVANE_APP_EXPORT QList<MeshChannel> selectChannels(Connection& connection);

// The newest `limit` rows of the node and kind parsed into samples, oldest first; rows whose
// bytes do not decode and samples without any reading are left out.
KORVANE_APP_EXPORT QList<TelemetrySample> selectTelemetrySamples(
    Connection& connection, qint64 nodeNum, TelemetryKind kind, int limit = telemetryRowLimit);
// The same as one job on the database's thread.
KORVANE_APP_EXPORT QFuture<QList<TelemetrySample>> loadTelemetrySamples(
    Database& database, qint64 nodeNum, TelemetryKind kind, int limit = telemetryRowLimit);

// RadioStats::of over the node and channel rows of the database.
KORVANE_APP_EXPORT QFuture<RadioStats> loadRadioStats(
    Database& database, quint32 ownNum, const QDateTime& now);

} // namespace korvane
