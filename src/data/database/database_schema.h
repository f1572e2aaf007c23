#pragma once

#include "data/database/app_settings_table.h"
#include "data/database/channels_table.h"
#include "data/database/config_blobs_table.h"
#include "data/database/index_info.h"
#include "data/database/messages_table.h"
#include "data/database/my_node_table.h"
#include "data/database/neighbors_table.h"
#include "data/database/nodes_table.h"
#include "data/database/positions_table.h"
#include "data/database/recent_connections_table.h"
#include "data/database/telemetry_log_table.h"
#include "data/database/traceroutes_table.h"
#include "korvane_app_export.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace korvane {

class Connection;

// The schema that every database file holds, the application database and each node database
// alike: eleven tables and five indices, with one handle for each. Creating the schema issues
// the table statements and then the index statements, in entity order.
//
// The two direct-chat indices came after the other three without a new schema version: a file
// of the current version written before them gains them when it opens (Migrations), and a file
// of an earlier release reads and writes the same with or without them. They are partial, over
// the messages not sent to everyone, so that no channel query is ever planned on them.
class KORVANE_APP_EXPORT DatabaseSchema {
public:
    // One table or index of the schema, with the statement that creates it.
    struct Entity {
        enum class Kind { Table, Index };
        Kind kind;
        QString name;
        QString createStatement;
    };

    NodesTable nodes;
    MessagesTable messages;
    ChannelsTable channels;
    PositionsTable positions;
    TelemetryLogTable telemetryLog;
    TraceroutesTable traceroutes;
    NeighborsTable neighbors;
    MyNodeTable myNode;
    ConfigBlobsTable configBlobs;
    RecentConnectionsTable recentConnections;
    AppSettingsTable appSettings;

    IndexInfo messagesChannelTime;
    IndexInfo positionsNodeTime;
    IndexInfo telemetryNodeKindTime;
    // A direct chat with a peer holds the messages from it (also counted as unread) and those to
    // it, each side newest first by its stored time.
    IndexInfo messagesDirectFromTime;
    IndexInfo messagesDirectToTime;

    DatabaseSchema();

    // The 16 entities in creation order: the 11 tables, then the 5 indices.
    QList<Entity> allSchemaEntities() const;
    // The 11 tables in entity order.
    QList<const TableInfo*> allTables() const;
    // The 5 indices in entity order.
    QList<const IndexInfo*> allIndices() const;
    // The creation statements in entity order.
    QStringList createStatements() const;

    // Creates every table and index, one statement at a time, in entity order.
    void createAll(Connection& connection) const;
    // Creates each index of the schema that the file lacks (IF NOT EXISTS); the names of those
    // it created.
    QStringList createMissingIndices(Connection& connection) const;
    // Adds one column of one table with its full definition (ALTER TABLE ... ADD COLUMN).
    void addColumn(Connection& connection, const TableInfo& table, const ColumnInfo& column) const;
};

} // namespace korvane
