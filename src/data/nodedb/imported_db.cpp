#include "data/nodedb/imported_db.h"

#include "data/database/connection.h"
#include "data/database/database.h"
#include "data/database/database_schema.h"
#include "data/database/migrations.h"
#include "data/nodedb/node_db_format_error.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using Kind = NodeDbFormatError::Kind;

    struct SchemaObject {
        QString type;
        QString name;
        QString table;
        SqlValue sql;
    };

    bool isOurObject(const SchemaObject& object)
    {
        const DatabaseSchema schema;
        QSet<QString> tables;
        for (const TableInfo* table : schema.allTables())
            tables.insert(table->name());
        if (object.type == u"table"_s) {
            const bool known = tables.contains(object.name) || object.name == u"sqlite_sequence"_s;
            // A virtual table of a known name would hand its rows to a module of the file's
            // choosing.
            return known && object.sql.type() == SqlValue::Type::Text
                && object.sql.text().startsWith(u"CREATE TABLE"_s, Qt::CaseInsensitive);
        }
        if (object.type == u"index"_s) {
            for (const DatabaseSchema::Entity& entity : schema.allSchemaEntities()) {
                if (entity.kind == DatabaseSchema::Entity::Kind::Index
                    && entity.name == object.name)
                    return object.sql.type() == SqlValue::Type::Text
                        && object.sql.text() == entity.createStatement;
            }
            // The indices SQLite makes itself for primary keys and UNIQUE constraints.
            return tables.contains(object.table) && object.sql.isNull()
                && object.name.startsWith(u"sqlite_autoindex_"_s + object.table + u'_');
        }
        return false;
    }

    void checkIntegrity(Connection& connection)
    {
        const std::optional<SqlValue> verdict
            = connection.selectValue(u"PRAGMA integrity_check(1)"_s);
        if (!verdict || verdict->type() != SqlValue::Type::Text || verdict->text() != u"ok"_s)
            throw NodeDbFormatError(Kind::NotOurs);
    }

    // Runs `read` on the checked and migrated file; every failure but a format error of its own
    // becomes "not ours".
    template <class Read> auto readChecked(const QString& path, Read read)
    {
        Database db({ path, Database::Threading::CallingThread, [](Connection& connection) {
                         ImportedDb::checkBeforeMigration(connection);
                         Migrations::migrate(connection);
                         if (!Migrations::missingColumns(connection).isEmpty())
                             throw NodeDbFormatError(Kind::NotOurs);
                     } });
        try {
            auto result = db.run(std::move(read)).result();
            db.close();
            return result;
        } catch (const NodeDbFormatError&) {
            throw;
        } catch (...) {
            throw NodeDbFormatError(Kind::NotOurs);
        }
    }

} // namespace

void ImportedDb::checkBeforeMigration(Connection& connection)
{
    connection.treatAsUntrusted();
    const QList<SchemaObject> objects = connection.select(
        u"SELECT type, name, tbl_name, sql FROM sqlite_master"_s, {}, [](const ResultRow& row) {
            return SchemaObject { row.value(0).type() == SqlValue::Type::Text ? row.value(0).text()
                                                                              : QString(),
                row.value(1).type() == SqlValue::Type::Text ? row.value(1).text() : QString(),
                row.value(2).type() == SqlValue::Type::Text ? row.value(2).text() : QString(),
                row.value(3) };
        });
    // Files too old to upgrade are rebuilt empty when they are migrated, foreign tables and all;
    // from the oldest upgradable version on, what the file holds is kept, so all of it must be
    // ours. Code that runs by itself is refused either way.
    const int version = Migrations::storedVersion(connection);
    const bool kept = version >= Migrations::oldestUpgradable;
    for (const SchemaObject& object : objects) {
        if (object.type == u"trigger"_s || object.type == u"view"_s)
            throw NodeDbFormatError(Kind::NotOurs);
        if (kept && !isOurObject(object))
            throw NodeDbFormatError(Kind::NotOurs);
    }
    checkIntegrity(connection);
}

quint32 ImportedDb::nodeNum(const QString& path)
{
    return readChecked(path, [](Connection& connection) {
        const std::optional<SqlValue> value
            = connection.selectValue(u"SELECT \"my_node_num\" FROM \"my_node\" LIMIT 1"_s);
        if (!value)
            throw NodeDbFormatError(Kind::NoNodeData);
        if (value->type() != SqlValue::Type::Integer || value->integer() < 0
            || value->integer() > qint64(4294967295))
            throw NodeDbFormatError(Kind::NotOurs);
        return quint32(value->integer());
    });
}

ImportedDb::AppData ImportedDb::appData(const QString& path)
{
    return readChecked(path, [](Connection& connection) {
        AppData data;
        const AppSettingsTable settings;
        data.settings = connection.select(u"SELECT \"key\", \"value\" FROM \"app_settings\""_s, {},
            [&](const ResultRow& row) { return settings.map(row); });
        const RecentConnectionsTable recent;
        data.recentConnections = connection.select(
            u"SELECT \"kind\", \"address\", \"name\", \"node_num\", \"last_used\" "
            u"FROM \"recent_connections\""_s,
            {}, [&](const ResultRow& row) { return recent.map(row); });
        return data;
    });
}

} // namespace korvane
