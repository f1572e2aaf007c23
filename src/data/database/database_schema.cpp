/*
 * Holds the schema as data and turns it into SQL. allTables() and allIndices() fix the order,
 * allSchemaEntities() joins them with their statements, and both createStatements() and
 * createAll() walk that list, so what is listed is what gets created. createMissingIndices() and
 * addColumn() extend a file that already exists. The index pointers handed out point into this
 * object, so it must outlive their users.
 */
#include "data/database/database_schema.h"

#include "data/database/connection.h"

using namespace Qt::StringLiterals;

namespace korvane {

// SQLite plans a query on one of the two partial indices only when the query's own conditions
// imply to_num <> 4294967295, so queries meant for them must state it.
DatabaseSchema::DatabaseSchema()
    : messagesChannelTime(
        u"messages_channel_time"_s, u"messages"_s, { u"channel_key"_s, u"rx_time"_s })
    , positionsNodeTime(u"positions_node_time"_s, u"positions"_s, { u"node_num"_s, u"time"_s })
    , telemetryNodeKindTime(u"telemetry_node_kind_time"_s, u"telemetry_log"_s,
          { u"node_num"_s, u"kind"_s, u"time"_s })
    , messagesDirectFromTime(u"messages_direct_from_time"_s, u"messages"_s,
          { u"from_num"_s, u"rx_time"_s, u"is_outgoing"_s, u"to_num"_s }, u"to_num <> 4294967295"_s)
    , messagesDirectToTime(u"messages_direct_to_time"_s, u"messages"_s,
          { u"to_num"_s, u"rx_time"_s, u"from_num"_s }, u"to_num <> 4294967295"_s)
{
}

QList<const TableInfo*> DatabaseSchema::allTables() const
{
    return { &NodesTable::info(), &MessagesTable::info(), &ChannelsTable::info(),
        &PositionsTable::info(), &TelemetryLogTable::info(), &TraceroutesTable::info(),
        &NeighborsTable::info(), &MyNodeTable::info(), &ConfigBlobsTable::info(),
        &RecentConnectionsTable::info(), &AppSettingsTable::info() };
}

QList<const IndexInfo*> DatabaseSchema::allIndices() const
{
    return { &messagesChannelTime, &positionsNodeTime, &telemetryNodeKindTime,
        &messagesDirectFromTime, &messagesDirectToTime };
}

QList<DatabaseSchema::Entity> DatabaseSchema::allSchemaEntities() const
{
    QList<Entity> entities;
    // Tables go first because CREATE INDEX fails while its table does not exist.
    for (const TableInfo* table : allTables())
        entities.append({ Entity::Kind::Table, table->name(), table->createStatement() });
    for (const IndexInfo* index : allIndices())
        entities.append({ Entity::Kind::Index, index->name(), index->createStatement() });
    return entities;
}

QStringList DatabaseSchema::createStatements() const
{
    QStringList statements;
    for (const Entity& entity : allSchemaEntities())
        statements.append(entity.createStatement);
    return statements;
}

void DatabaseSchema::createAll(Connection& connection) const
{
    for (const Entity& entity : allSchemaEntities())
        connection.execute(entity.createStatement);
}

QStringList DatabaseSchema::createMissingIndices(Connection& connection) const
{
    // The names are read before anything is created, because IF NOT EXISTS succeeds silently and
    // could not tell which indices this call added.
    const QList<QString> present
        = connection.select(u"SELECT name FROM sqlite_master WHERE type = 'index'"_s, {},
            [](const ResultRow& row) { return row.value(0).text(); });
    QStringList created;
    for (const IndexInfo* index : allIndices()) {
        if (present.contains(index->name()))
            continue;
        connection.execute(index->createIfMissingStatement());
        created.append(index->name());
    }
    return created;
}

void DatabaseSchema::addColumn(
    Connection& connection, const TableInfo& table, const ColumnInfo& column) const
{
    connection.execute(table.addColumnStatement(column));
}

} // namespace korvane
