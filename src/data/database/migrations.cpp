/*
 * Brings a database file to the current schema by a path chosen from SQLite's user_version.
 * migrate reads the stamp and picks the path; create and upgrade work through atomically, so the
 * schema change and the stamp commit or roll back together. upgrade replays the entries of
 * upgradeSteps in version order, while recreate drops the old tables and builds anew. A file with
 * a higher stamp is only inspected, through missingColumns.
 */
#include "data/database/migrations.h"

#include "data/database/connection.h"
#include "data/database/database_schema.h"
#include "data/database/schema_version_error.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Runs `body` and the new stamp in one transaction.
    template <class F> void atomically(Connection& connection, F&& body)
    {
        connection.transaction([&] {
            body();
            connection.execute(u"PRAGMA user_version = %1"_s.arg(Migrations::schemaVersion));
        });
    }

} // namespace

const QMap<int, Migrations::Step>& Migrations::upgradeSteps()
{
    using N = NodesTable;
    static const TableInfo* nodes = &N::info();
    static const QMap<int, Step> steps {
        { 6,
            { { { nodes, &N::hasXeddsaSigned },
                  { &MessagesTable::info(), &MessagesTable::xeddsaSigned },
                  { &MessagesTable::info(), &MessagesTable::ackProof } },
                {} } },
        { 7, { { { &ChannelsTable::info(), &ChannelsTable::settings } }, {} } },
        { 8, { { { nodes, &N::rssi }, { nodes, &N::modemPreset } }, {} } },
        { 9, { { { nodes, &N::newPublicKey } }, {} } },
        { 10, { { { nodes, &N::firstHeard }, { nodes, &N::firmwareVersion } }, {} } },
        { 11, { { { &TraceroutesTable::info(), &TraceroutesTable::answered } }, {} } },
        // Until version 12 the mirror's positions shared the radio position columns; a node not
        // on the radio can only have had its position from the mirror.
        { 12,
            { { { nodes, &N::mirrorLat }, { nodes, &N::mirrorLon },
                  { nodes, &N::mirrorCorrected } },
                u"UPDATE nodes SET mirror_lat = latitude, mirror_lon = longitude, latitude = NULL, "
                u"longitude = NULL WHERE on_radio = 0"_s } },
        { 13,
            { { { nodes, &N::mirrorPositionAt }, { nodes, &N::mirrorGoodLat },
                  { nodes, &N::mirrorGoodLon }, { nodes, &N::mirrorGoodAt },
                  { nodes, &N::radioGoodLat }, { nodes, &N::radioGoodLon },
                  { nodes, &N::radioGoodAt } },
                {} } },
    };
    return steps;
}

void Migrations::migrate(Connection& connection)
{
    const int stored = storedVersion(connection);
    if (stored == schemaVersion) {
        addMissingIndices(connection);
        return;
    }
    if (stored == 0) {
        create(connection);
        return;
    }
    // Must be caught before upgrade, which would put the lower stamp on the file. Only gaps count:
    // with stamp 15, extra columns pass, but a missing nodes.rssi throws.
    if (stored > schemaVersion) {
        const QStringList missing = missingColumns(connection);
        if (!missing.isEmpty())
            throw SchemaVersionError(stored, u"missing: "_s + missing.join(u", "_s));
        return;
    }
    upgrade(connection, stored);
}

int Migrations::storedVersion(Connection& connection)
{
    const std::optional<SqlValue> value = connection.selectValue(u"PRAGMA user_version"_s);
    // A stamp that does not come back as an integer counts as 0, and migrate then rebuilds the
    // file.
    return value && value->type() == SqlValue::Type::Integer ? int(value->integer()) : 0;
}

void Migrations::create(Connection& connection)
{
    atomically(connection, [&] { recreate(connection); });
}

void Migrations::upgrade(Connection& connection, int from)
{
    atomically(connection, [&] {
        if (from < oldestUpgradable) {
            recreate(connection);
            // Leaves only the lambda, so atomically still writes the stamp after the rebuild.
            return;
        }
        const DatabaseSchema schema;
        const QMap<int, Step>& steps = upgradeSteps();
        for (int version = from + 1; version <= schemaVersion; ++version) {
            // From 10, the loop runs steps 11, 12 and 13. value() gives an empty Step for a
            // version with no entry, which then changes nothing.
            const Step& step = steps.value(version);
            for (const Step::Column& added : step.columns)
                schema.addColumn(connection, *added.table, *added.column);
            // The columns must exist first: step 12 fills mirror_lat and mirror_lon, which it has
            // just added. SQLite takes every right-hand side from the old row, so latitude is
            // copied before it becomes NULL.
            if (!step.dataChange.isEmpty())
                connection.execute(step.dataChange);
        }
        schema.createMissingIndices(connection);
    });
}

QStringList Migrations::addMissingIndices(Connection& connection)
{
    const DatabaseSchema schema;
    return connection.transaction([&] { return schema.createMissingIndices(connection); });
}

void Migrations::recreate(Connection& connection)
{
    struct Entity {
        QString type;
        QString name;
    };
    // The names come from the file, which may be anybody's: each one is only ever used quoted
    // as an identifier, in a statement of its own. ("_" is a wildcard in LIKE, hence the escape:
    // only SQLite's own "sqlite_" tables stay.)
    const QList<Entity> entities
        = connection.select(u"SELECT type, name FROM sqlite_master WHERE type IN ('table', 'view') "
                            u"AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"_s,
            {}, [](const ResultRow& row) {
                return Entity { row.value(0).text(), row.value(1).text() };
            });
    // The list is complete before the first DROP, as dropping changes sqlite_master itself.
    // Indices and triggers need no entry, because SQLite drops them with their table.
    for (const Entity& entity : entities) {
        connection.execute(u"DROP "_s + (entity.type == u"view"_s ? u"VIEW"_s : u"TABLE"_s)
            + u" IF EXISTS "_s + quoteIdentifier(entity.name));
    }
    DatabaseSchema().createAll(connection);
}

QStringList Migrations::missingColumns(Connection& connection)
{
    QStringList missing;
    for (const TableInfo* table : DatabaseSchema().allTables()) {
        const QStringList present = connection.select(u"SELECT name FROM pragma_table_info(?)"_s,
            { table->name() }, [](const ResultRow& row) { return row.value(0).text(); });
        if (present.isEmpty()) {
            missing.append(table->name());
            continue;
        }
        for (const ColumnInfo* column : table->columns()) {
            if (!present.contains(column->sqlName()))
                missing.append(table->name() + u'.' + column->sqlName());
        }
    }
    return missing;
}

} // namespace korvane
