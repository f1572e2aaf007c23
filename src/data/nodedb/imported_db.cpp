#include "data/nodedb/imported_db.h"

#include "data/database/connection.h"
#include "data/database/database.h"
#include "data/database/database_schema.h"
#include "data/database/migrations.h"
#include "data/nodedb/node_db_format_error.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <memory>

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

    // --- definitions after migration

    // The tokens of an SQL statement in a form that compares as SQLite reads it: blanks and
    // comments dropped, bare words in lower case, quoted identifiers (any quoting) as lower-case
    // text in double quotes, so that a quoted word never equals the bare keyword. String literals
    // and numbers stay as written.
    QStringList sqlTokens(const QString& sql)
    {
        QStringList tokens;
        const qsizetype n = sql.size();
        qsizetype i = 0;
        auto quoted = [&](QChar close, bool doubledEscape) {
            QString text;
            ++i;
            while (i < n) {
                if (sql[i] == close) {
                    if (doubledEscape && i + 1 < n && sql[i + 1] == close) {
                        text += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    return text;
                }
                text += sql[i++];
            }
            // Unterminated: the file's text is not what we write.
            throw NodeDbFormatError(Kind::NotOurs);
        };
        while (i < n) {
            const QChar c = sql[i];
            if (c.isSpace()) {
                ++i;
            } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
                while (i < n && sql[i] != u'\n')
                    ++i;
            } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
                const qsizetype end = sql.indexOf(u"*/"_s, i + 2);
                i = end < 0 ? n : end + 2;
            } else if (c == u'\'') {
                tokens.append(u'\'' + quoted(c, true).replace(u'\'', u"''"_s) + u'\'');
            } else if (c == u'"' || c == u'`') {
                tokens.append(u'"' + quoted(c, true).toLower() + u'"');
            } else if (c == u'[') {
                tokens.append(u'"' + quoted(u']', false).toLower() + u'"');
            } else if (c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'.') {
                const qsizetype start = i;
                while (i < n
                    && (sql[i].isLetterOrNumber() || sql[i] == u'_' || sql[i] == u'$'
                        || sql[i] == u'.'))
                    ++i;
                tokens.append(sql.mid(start, i - start).toLower());
            } else {
                tokens.append(QString(c));
                ++i;
            }
        }
        return tokens;
    }

    // A CREATE TABLE statement as its parts: everything before the opening parenthesis, the
    // column definitions and table constraints (sorted: a column added by a migration comes
    // after the others), and what follows the closing parenthesis (WITHOUT ROWID, STRICT).
    struct TableDefinition {
        QStringList head;
        QList<QStringList> items;
        QStringList tail;

        bool operator==(const TableDefinition&) const = default;
    };

    TableDefinition tableDefinition(const QString& sql)
    {
        const QStringList tokens = sqlTokens(sql);
        const qsizetype open = tokens.indexOf(u"("_s);
        if (open < 0)
            throw NodeDbFormatError(Kind::NotOurs);
        TableDefinition definition;
        definition.head = tokens.mid(0, open);
        int depth = 0;
        QStringList item;
        qsizetype i = open;
        for (; i < tokens.size(); ++i) {
            const QString& token = tokens[i];
            if (token == u"("_s && depth++ == 0)
                continue;
            if (token == u")"_s && --depth == 0)
                break;
            if (token == u","_s && depth == 1) {
                definition.items.append(item);
                item.clear();
                continue;
            }
            item.append(token);
        }
        if (depth != 0)
            throw NodeDbFormatError(Kind::NotOurs);
        definition.items.append(item);
        std::sort(definition.items.begin(), definition.items.end());
        definition.tail = tokens.mid(i + 1);
        return definition;
    }

    struct Definitions {
        QMap<QString, TableDefinition> tables;
        // Index names and their statements; SQLite's own indices (for keys) have none.
        QMap<QString, QStringList> indices;
    };

    Definitions definitionsOf(Connection& connection)
    {
        Definitions definitions;
        connection.query(
            u"SELECT type, name, sql FROM sqlite_master"_s, {}, [&](const ResultRow& row) {
                const SqlValue type = row.value(0);
                const SqlValue name = row.value(1);
                const SqlValue sql = row.value(2);
                if (type.type() != SqlValue::Type::Text || name.type() != SqlValue::Type::Text)
                    throw NodeDbFormatError(Kind::NotOurs);
                const QString text = sql.type() == SqlValue::Type::Text ? sql.text() : QString();
                if (type.text() == u"table"_s)
                    definitions.tables.insert(name.text(), tableDefinition(text));
                else if (type.text() == u"index"_s)
                    definitions.indices.insert(name.text(), sqlTokens(text));
                else
                    throw NodeDbFormatError(Kind::NotOurs);
            });
        return definitions;
    }

    // Every table and index of our schema, as a new file gets them.
    const Definitions& ourDefinitions()
    {
        static const Definitions ours = [] {
            const std::unique_ptr<Connection> fresh = Connection::open(u":memory:"_s);
            Migrations::migrate(*fresh);
            return definitionsOf(*fresh);
        }();
        return ours;
    }

    // A column a later version added that our writes can leave out: a name, a type, at most
    // NULL or a default; no key, check, reference, collation or computed value, and not NOT
    // NULL without a default.
    bool isPlainAddedColumn(const QStringList& tokens)
    {
        static const QSet<QString> refused { u"primary"_s, u"unique"_s, u"check"_s, u"references"_s,
            u"collate"_s, u"generated"_s, u"as"_s, u"constraint"_s, u"foreign"_s,
            u"autoincrement"_s, u"("_s };
        if (tokens.isEmpty())
            return false;
        for (const QString& token : tokens) {
            if (refused.contains(token))
                return false;
        }
        return !tokens.contains(u"not"_s) || tokens.contains(u"default"_s);
    }

    // Refuses a migrated file whose tables or indices are not ours: every table of ours with
    // the same columns, types, keys, constraints and options; no other table; each index either
    // one SQLite made for a key or one of ours with our statement (one of ours may be missing:
    // it only speeds reads). A file of a later version may carry extra columns our writes can
    // leave out.
    void checkDefinitions(Connection& connection, bool laterVersion)
    {
        const Definitions& ours = ourDefinitions();
        const Definitions theirs = definitionsOf(connection);
        for (auto it = theirs.tables.cbegin(); it != theirs.tables.cend(); ++it) {
            if (!ours.tables.contains(it.key()))
                throw NodeDbFormatError(Kind::NotOurs);
        }
        for (auto it = ours.tables.cbegin(); it != ours.tables.cend(); ++it) {
            const auto found = theirs.tables.constFind(it.key());
            if (found == theirs.tables.cend())
                throw NodeDbFormatError(Kind::NotOurs);
            const TableDefinition& mine = *it;
            const TableDefinition& other = *found;
            if (other == mine)
                continue;
            if (!laterVersion || other.head != mine.head || other.tail != mine.tail)
                throw NodeDbFormatError(Kind::NotOurs);
            QList<QStringList> extra = other.items;
            for (const QStringList& item : mine.items) {
                if (!extra.removeOne(item))
                    throw NodeDbFormatError(Kind::NotOurs);
            }
            for (const QStringList& item : std::as_const(extra)) {
                if (!isPlainAddedColumn(item))
                    throw NodeDbFormatError(Kind::NotOurs);
            }
        }
        for (auto it = theirs.indices.cbegin(); it != theirs.indices.cend(); ++it) {
            if (it.value().isEmpty())
                continue;
            if (ours.indices.value(it.key()) != it.value())
                throw NodeDbFormatError(Kind::NotOurs);
        }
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
                         const bool later
                             = Migrations::storedVersion(connection) > Migrations::schemaVersion;
                         Migrations::migrate(connection);
                         checkDefinitions(connection, later);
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
