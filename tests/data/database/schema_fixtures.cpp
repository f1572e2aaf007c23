/*
 * Builds SQLite files at a chosen schema version from literal SQL and reads files back as plain
 * text that tests can compare. The version 5 statements form the base, the additions of later
 * versions can be appended in order, and writing a fixture runs the list and stamps the version
 * last. The readers then give the version, a query's first column, the object names or a
 * normalised picture of the schema. Nothing is kept in memory between calls: work on a path goes
 * through a connection opened for that call, so the file is the only shared state.
 */
#include "schema_fixtures.h"

#include "data/database/result_row.h"

#include <QMap>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane::test {

QStringList schemaVersion5()
{
    // Tables come before indices because CREATE INDEX needs its table to exist. Only the tables
    // have IF NOT EXISTS, so running this list twice on one file fails at the first index. Columns
    // of later versions belong in additionsUpTo; putting one here as well would make its ALTER
    // TABLE fail on a duplicate column.
    return {
        uR"(CREATE TABLE IF NOT EXISTS "nodes" ("num" INTEGER NOT NULL, "user_id" TEXT NOT NULL DEFAULT '', "long_name" TEXT NOT NULL DEFAULT '', "short_name" TEXT NOT NULL DEFAULT '', "hw_model" INTEGER NOT NULL DEFAULT 0, "role" INTEGER NOT NULL DEFAULT 0, "public_key" BLOB NULL, "is_unmessagable" INTEGER NOT NULL DEFAULT 0 CHECK ("is_unmessagable" IN (0, 1)), "last_heard" TEXT NULL, "snr" REAL NULL, "hops_away" INTEGER NULL, "via_mqtt" INTEGER NOT NULL DEFAULT 0 CHECK ("via_mqtt" IN (0, 1)), "is_favorite" INTEGER NOT NULL DEFAULT 0 CHECK ("is_favorite" IN (0, 1)), "is_ignored" INTEGER NOT NULL DEFAULT 0 CHECK ("is_ignored" IN (0, 1)), "latitude" REAL NULL, "longitude" REAL NULL, "altitude" INTEGER NULL, "battery_level" INTEGER NULL, "voltage" REAL NULL, "channel_utilization" REAL NULL, "air_util_tx" REAL NULL, "uptime_seconds" INTEGER NULL, "on_radio" INTEGER NOT NULL DEFAULT 0 CHECK ("on_radio" IN (0, 1)), "on_mirror" INTEGER NOT NULL DEFAULT 0 CHECK ("on_mirror" IN (0, 1)), PRIMARY KEY ("num"));)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "messages" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "packet_id" INTEGER NOT NULL, "from_num" INTEGER NOT NULL, "to_num" INTEGER NOT NULL, "channel" INTEGER NULL, "channel_key" TEXT NOT NULL DEFAULT '', "body" TEXT NOT NULL, "rx_time" TEXT NOT NULL, "is_outgoing" INTEGER NOT NULL DEFAULT 0 CHECK ("is_outgoing" IN (0, 1)), "reply_id" INTEGER NULL, "emoji" INTEGER NOT NULL DEFAULT 0, "rx_snr" REAL NULL, "rx_rssi" INTEGER NULL, "hop_start" INTEGER NULL, "hop_limit" INTEGER NULL, "via_mqtt" INTEGER NOT NULL DEFAULT 0 CHECK ("via_mqtt" IN (0, 1)), "pki_encrypted" INTEGER NOT NULL DEFAULT 0 CHECK ("pki_encrypted" IN (0, 1)), "ack_state" INTEGER NOT NULL DEFAULT 0, "ack_error" INTEGER NULL, "heard_on_radio" INTEGER NOT NULL DEFAULT 0 CHECK ("heard_on_radio" IN (0, 1)), "heard_on_mirror" INTEGER NOT NULL DEFAULT 0 CHECK ("heard_on_mirror" IN (0, 1)), "mirror_id" INTEGER NULL UNIQUE, "relay_count" INTEGER NOT NULL DEFAULT 0, "is_bot" INTEGER NOT NULL DEFAULT 0 CHECK ("is_bot" IN (0, 1)), UNIQUE ("packet_id", "from_num"));)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "channels" ("index" INTEGER NOT NULL, "name" TEXT NOT NULL DEFAULT '', "role" INTEGER NOT NULL DEFAULT 0, "psk" BLOB NULL, PRIMARY KEY ("index"));)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "positions" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "node_num" INTEGER NOT NULL, "time" TEXT NOT NULL, "latitude" REAL NOT NULL, "longitude" REAL NOT NULL, "altitude" INTEGER NULL);)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "telemetry_log" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "node_num" INTEGER NOT NULL, "time" TEXT NOT NULL, "kind" TEXT NOT NULL, "data" BLOB NOT NULL);)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "traceroutes" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "request_id" INTEGER NOT NULL, "target_num" INTEGER NOT NULL, "time" TEXT NOT NULL, "data" BLOB NOT NULL);)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "neighbors" ("node_num" INTEGER NOT NULL, "neighbor_num" INTEGER NOT NULL, "snr" REAL NOT NULL, "time" TEXT NOT NULL, PRIMARY KEY ("node_num", "neighbor_num"));)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "my_node" ("id" INTEGER NOT NULL DEFAULT 0, "my_node_num" INTEGER NOT NULL, "reboot_count" INTEGER NOT NULL DEFAULT 0, "firmware_version" TEXT NOT NULL DEFAULT '', "metadata" BLOB NULL, PRIMARY KEY ("id"));)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "config_blobs" ("key" TEXT NOT NULL, "data" BLOB NOT NULL, "updated" TEXT NOT NULL, PRIMARY KEY ("key"));)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "recent_connections" ("kind" TEXT NOT NULL, "address" TEXT NOT NULL, "name" TEXT NOT NULL DEFAULT '', "node_num" INTEGER NULL, "last_used" TEXT NOT NULL, PRIMARY KEY ("kind", "address"));)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "app_settings" ("key" TEXT NOT NULL, "value" TEXT NOT NULL, PRIMARY KEY ("key"));)"_s,
        u"CREATE INDEX messages_channel_time ON messages (channel_key, rx_time)"_s,
        u"CREATE INDEX positions_node_time ON positions (node_num, time)"_s,
        u"CREATE INDEX telemetry_node_kind_time ON telemetry_log (node_num, kind, time)"_s,
    };
}

QStringList additionsUpTo(int version)
{
    // Keyed by the version that introduced the columns. Each NOT NULL column here also has a
    // non-null default, which SQLite demands of ADD COLUMN so that rows already in the table get a
    // value.
    const QMap<int, QStringList> additions {
        { 6,
            {
                uR"(ALTER TABLE "nodes" ADD COLUMN "has_xeddsa_signed" INTEGER NOT NULL DEFAULT 0 CHECK ("has_xeddsa_signed" IN (0, 1));)"_s,
                uR"(ALTER TABLE "messages" ADD COLUMN "xeddsa_signed" INTEGER NOT NULL DEFAULT 0 CHECK ("xeddsa_signed" IN (0, 1));)"_s,
                uR"(ALTER TABLE "messages" ADD COLUMN "ack_proof" INTEGER NULL;)"_s,
            } },
        { 7, { uR"(ALTER TABLE "channels" ADD COLUMN "settings" BLOB NULL;)"_s } },
        { 8,
            {
                uR"(ALTER TABLE "nodes" ADD COLUMN "rssi" INTEGER NULL;)"_s,
                uR"(ALTER TABLE "nodes" ADD COLUMN "modem_preset" TEXT NULL;)"_s,
            } },
        { 9, { uR"(ALTER TABLE "nodes" ADD COLUMN "new_public_key" BLOB NULL;)"_s } },
        { 10,
            {
                uR"(ALTER TABLE "nodes" ADD COLUMN "first_heard" TEXT NULL;)"_s,
                uR"(ALTER TABLE "nodes" ADD COLUMN "firmware_version" TEXT NULL;)"_s,
            } },
        { 11,
            { uR"(ALTER TABLE "traceroutes" ADD COLUMN "answered" INTEGER NOT NULL DEFAULT 1 CHECK ("answered" IN (0, 1));)"_s } },
        { 12,
            {
                uR"(ALTER TABLE "nodes" ADD COLUMN "mirror_lat" REAL NULL;)"_s,
                uR"(ALTER TABLE "nodes" ADD COLUMN "mirror_lon" REAL NULL;)"_s,
                uR"(ALTER TABLE "nodes" ADD COLUMN "mirror_corrected" INTEGER NOT NULL DEFAULT 0 CHECK ("mirror_corrected" IN (0, 1));)"_s,
            } },
        { 13,
            {
                uR"(ALTER TABLE "nodes" ADD COLUMN "mirror_position_at" TEXT NULL;)"_s,
                uR"(ALTER TABLE "nodes" ADD COLUMN "mirror_good_lat" REAL NULL;)"_s,
                uR"(ALTER TABLE "nodes" ADD COLUMN "mirror_good_lon" REAL NULL;)"_s,
                uR"(ALTER TABLE "nodes" ADD COLUMN "mirror_good_at" TEXT NULL;)"_s,
                uR"(ALTER TABLE "nodes" ADD COLUMN "radio_good_lat" REAL NULL;)"_s,
                uR"(ALTER TABLE "nodes" ADD COLUMN "radio_good_lon" REAL NULL;)"_s,
                uR"(ALTER TABLE "nodes" ADD COLUMN "radio_good_at" TEXT NULL;)"_s,
            } },
    };
    QStringList statements;
    // A version of 5 or less skips the loop. QMap::value gives an empty list for a missing key, so
    // a number above 13 yields the same as 13. For 7 the result is the three statements of version
    // 6 followed by the one of version 7.
    for (int v = 6; v <= version; ++v)
        statements += additions.value(v);
    return statements;
}

void runRaw(const QString& path, const QStringList& statements)
{
    // Owned by this scope, so the connection is released on return and also when a statement
    // throws.
    std::unique_ptr<Connection> connection = Connection::open(path);
    for (const QString& statement : statements)
        connection->execute(statement);
}

void writeFixture(const QString& path, const QStringList& statements, int version)
{
    runRaw(path, statements + QStringList { u"PRAGMA user_version = %1"_s.arg(version) });
}

int storedVersion(const QString& path)
{
    // The temporary connection lives until the end of the full expression, so the value is read
    // before it goes. SQLite stores user_version as a 32-bit signed number, which fits the int,
    // and reports 0 for a file that was never stamped.
    return int(Connection::open(path)->selectValue(u"PRAGMA user_version"_s)->integer());
}

QStringList column(const QString& path, const QString& sql)
{
    std::unique_ptr<Connection> connection = Connection::open(path);
    return connection->select(sql, {}, [](const ResultRow& row) {
        // The text follows the type of the stored value, not the declared column type, so rows of
        // one query may take different branches. A text value "NULL" and a real NULL come out
        // alike.
        const SqlValue value = row.value(0);
        switch (value.type()) {
        case SqlValue::Type::Null:
            return u"NULL"_s;
        case SqlValue::Type::Integer:
            return QString::number(value.integer());
        case SqlValue::Type::Real:
            // QString::number keeps six significant digits by default, so 51.1234567 becomes
            // "51.1235"; expected values must be written in that form.
            return QString::number(value.real());
        case SqlValue::Type::Text:
            return value.text();
        case SqlValue::Type::Blob:
            // Two lowercase hex digits per byte: x'0AFF' becomes "0aff", and an empty blob an
            // empty string.
            return QString::fromLatin1(value.blob().toHex());
        }
        return QString();
    });
}

QStringList masterNames(const QString& path)
{
    // In LIKE a bare underscore matches any character; the escape makes it literal. The filter
    // drops names such as sqlite_sequence, which SQLite creates for AUTOINCREMENT tables.
    return column(path,
        u"SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        u"ORDER BY rowid"_s);
}

QStringList schemaShape(const QString& path)
{
    std::unique_ptr<Connection> connection = Connection::open(path);
    QStringList shape;
    struct Table {
        QString name, sql;
    };
    const QList<Table> tables = connection->select(
        u"SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
        u"ESCAPE '\\'"_s,
        {}, [](const ResultRow& row) {
            return Table { row.value(0).text(), row.value(1).text() };
        });
    for (const Table& table : tables) {
        shape.append(u"table %1%2"_s.arg(
            table.name, table.sql.contains(u"AUTOINCREMENT"_s) ? u" autoincrement"_s : QString()));
        connection->query(
            u"SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"_s,
            { table.name }, [&](const ResultRow& row) {
                const QString name = row.value(0).text();
                // The default arrives as SQL text, so an empty string default shows as two quotes
                // and differs from no default, which is NULL and becomes "-".
                const SqlValue fallback = row.value(3);
                // Matched letter for letter, so a CHECK with other spacing or quoting counts as
                // absent. ADD COLUMN puts its column text into the stored CREATE TABLE, so
                // upgraded tables match too.
                const QString check = u"CHECK (\"%1\" IN (0, 1))"_s.arg(name);
                // For example "column neighbors.neighbor_num REAL"-style lines carry type, default
                // and key: neighbor_num itself gives "column neighbors.neighbor_num INTEGER NOT
                // NULL default=- pk=2", as pk counts from 1 within the key and is 0 outside it.
                shape.append(u"column %1.%2 %3%4 default=%5 pk=%6%7"_s.arg(table.name, name,
                    row.value(1).text(), row.value(2).integer() ? u" NOT NULL"_s : QString(),
                    fallback.isNull() ? u"-"_s : fallback.text(),
                    QString::number(row.value(4).integer()),
                    table.sql.contains(check) ? u" check"_s : QString()));
            });
        struct Index {
            QString name, origin;
            bool unique;
        };
        const QList<Index> indices
            = connection->select(u"SELECT name, origin, \"unique\" FROM pragma_index_list(?)"_s,
                { table.name }, [](const ResultRow& row) {
                    return Index { row.value(0).text(), row.value(1).text(),
                        row.value(2).integer() != 0 };
                });
        // The origin is "c" for CREATE INDEX, "u" for a UNIQUE constraint and "pk" for a primary
        // key. The messages table thus gives "index u on messages (packet_id, from_num) unique"
        // beside "index messages_channel_time on messages (channel_key, rx_time)".
        for (const Index& index : indices) {
            const QStringList columns
                = connection->select(u"SELECT name FROM pragma_index_info(?) ORDER BY seqno"_s,
                    { index.name }, [](const ResultRow& row) { return row.value(0).text(); });
            // Indices made for UNIQUE constraints carry numbered names; their columns identify
            // them.
            const QString name = index.origin == u"c"_s ? index.name : index.origin;
            shape.append(u"index %1 on %2 (%3)%4"_s.arg(
                name, table.name, columns.join(u", "_s), index.unique ? u" unique"_s : QString()));
        }
    }
    // Sorting removes the order in which tables, columns and indices were found, so files that
    // reached the same schema by different routes compare equal.
    shape.sort();
    return shape;
}

} // namespace korvane::test
