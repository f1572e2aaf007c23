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
// alike: eleven tables and three indices, with one handle for each. Creating the schema issues
// the table statements and then the index statements, in entity order.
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

    DatabaseSchema();

    // The 14 entities in creation order: the 11 tables, then the 3 indices.
    QList<Entity> allSchemaEntities() const;
    // The 11 tables in entity order.
    QList<const TableInfo*> allTables() const;
    // The creation statements in entity order.
    QStringList createStatements() const;

    // Creates every table and index, one statement at a time, in entity order.
    void createAll(Connection& connection) const;
    // Adds one column of one table with its full definition (ALTER TABLE ... ADD COLUMN).
    void addColumn(Connection& connection, const TableInfo& table, const ColumnInfo& column) const;
};

} // namespace korvane
