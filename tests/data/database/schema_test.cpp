/*
 * Pins the SQL that DatabaseSchema produces to literal text, then checks how that SQL behaves in a
 * real SQLite file. The first two tests only compare strings: the create statements with their
 * entity names, and the ALTER TABLE statements grouped by version. The file tests go through the
 * fixture's database and its m_schema, one creating the whole schema and reading sqlite_master
 * back, the other adding a column to a table that already holds a row. The two constant lists are
 * parallel, and the tests index both with the same position, so they must change together.
 */
#include "database_fixture.h"

#include "data/database/database_schema.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::await;

    // The statements that create the schema, in creation order.
    const QStringList expectedStatements = {
        uR"(CREATE TABLE IF NOT EXISTS "nodes" ("num" INTEGER NOT NULL, "user_id" TEXT NOT NULL DEFAULT '', "long_name" TEXT NOT NULL DEFAULT '', "short_name" TEXT NOT NULL DEFAULT '', "hw_model" INTEGER NOT NULL DEFAULT 0, "role" INTEGER NOT NULL DEFAULT 0, "public_key" BLOB NULL, "new_public_key" BLOB NULL, "first_heard" TEXT NULL, "firmware_version" TEXT NULL, "is_unmessagable" INTEGER NOT NULL DEFAULT 0 CHECK ("is_unmessagable" IN (0, 1)), "has_xeddsa_signed" INTEGER NOT NULL DEFAULT 0 CHECK ("has_xeddsa_signed" IN (0, 1)), "last_heard" TEXT NULL, "snr" REAL NULL, "hops_away" INTEGER NULL, "via_mqtt" INTEGER NOT NULL DEFAULT 0 CHECK ("via_mqtt" IN (0, 1)), "is_favorite" INTEGER NOT NULL DEFAULT 0 CHECK ("is_favorite" IN (0, 1)), "is_ignored" INTEGER NOT NULL DEFAULT 0 CHECK ("is_ignored" IN (0, 1)), "latitude" REAL NULL, "longitude" REAL NULL, "mirror_lat" REAL NULL, "mirror_lon" REAL NULL, "mirror_corrected" INTEGER NOT NULL DEFAULT 0 CHECK ("mirror_corrected" IN (0, 1)), "mirror_position_at" TEXT NULL, "mirror_good_lat" REAL NULL, "mirror_good_lon" REAL NULL, "mirror_good_at" TEXT NULL, "radio_good_lat" REAL NULL, "radio_good_lon" REAL NULL, "radio_good_at" TEXT NULL, "altitude" INTEGER NULL, "battery_level" INTEGER NULL, "voltage" REAL NULL, "channel_utilization" REAL NULL, "air_util_tx" REAL NULL, "uptime_seconds" INTEGER NULL, "rssi" INTEGER NULL, "modem_preset" TEXT NULL, "on_radio" INTEGER NOT NULL DEFAULT 0 CHECK ("on_radio" IN (0, 1)), "on_mirror" INTEGER NOT NULL DEFAULT 0 CHECK ("on_mirror" IN (0, 1)), PRIMARY KEY ("num"));)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "messages" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "packet_id" INTEGER NOT NULL, "from_num" INTEGER NOT NULL, "to_num" INTEGER NOT NULL, "channel" INTEGER NULL, "channel_key" TEXT NOT NULL DEFAULT '', "body" TEXT NOT NULL, "rx_time" TEXT NOT NULL, "is_outgoing" INTEGER NOT NULL DEFAULT 0 CHECK ("is_outgoing" IN (0, 1)), "reply_id" INTEGER NULL, "emoji" INTEGER NOT NULL DEFAULT 0, "rx_snr" REAL NULL, "rx_rssi" INTEGER NULL, "hop_start" INTEGER NULL, "hop_limit" INTEGER NULL, "via_mqtt" INTEGER NOT NULL DEFAULT 0 CHECK ("via_mqtt" IN (0, 1)), "pki_encrypted" INTEGER NOT NULL DEFAULT 0 CHECK ("pki_encrypted" IN (0, 1)), "xeddsa_signed" INTEGER NOT NULL DEFAULT 0 CHECK ("xeddsa_signed" IN (0, 1)), "ack_proof" INTEGER NULL, "ack_state" INTEGER NOT NULL DEFAULT 0, "ack_error" INTEGER NULL, "heard_on_radio" INTEGER NOT NULL DEFAULT 0 CHECK ("heard_on_radio" IN (0, 1)), "heard_on_mirror" INTEGER NOT NULL DEFAULT 0 CHECK ("heard_on_mirror" IN (0, 1)), "mirror_id" INTEGER NULL UNIQUE, "relay_count" INTEGER NOT NULL DEFAULT 0, "is_bot" INTEGER NOT NULL DEFAULT 0 CHECK ("is_bot" IN (0, 1)), UNIQUE ("packet_id", "from_num"));)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "channels" ("index" INTEGER NOT NULL, "name" TEXT NOT NULL DEFAULT '', "role" INTEGER NOT NULL DEFAULT 0, "psk" BLOB NULL, "settings" BLOB NULL, PRIMARY KEY ("index"));)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "positions" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "node_num" INTEGER NOT NULL, "time" TEXT NOT NULL, "latitude" REAL NOT NULL, "longitude" REAL NOT NULL, "altitude" INTEGER NULL);)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "telemetry_log" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "node_num" INTEGER NOT NULL, "time" TEXT NOT NULL, "kind" TEXT NOT NULL, "data" BLOB NOT NULL);)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "traceroutes" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "request_id" INTEGER NOT NULL, "target_num" INTEGER NOT NULL, "time" TEXT NOT NULL, "data" BLOB NOT NULL, "answered" INTEGER NOT NULL DEFAULT 1 CHECK ("answered" IN (0, 1)));)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "neighbors" ("node_num" INTEGER NOT NULL, "neighbor_num" INTEGER NOT NULL, "snr" REAL NOT NULL, "time" TEXT NOT NULL, PRIMARY KEY ("node_num", "neighbor_num"));)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "my_node" ("id" INTEGER NOT NULL DEFAULT 0, "my_node_num" INTEGER NOT NULL, "reboot_count" INTEGER NOT NULL DEFAULT 0, "firmware_version" TEXT NOT NULL DEFAULT '', "metadata" BLOB NULL, PRIMARY KEY ("id"));)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "config_blobs" ("key" TEXT NOT NULL, "data" BLOB NOT NULL, "updated" TEXT NOT NULL, PRIMARY KEY ("key"));)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "recent_connections" ("kind" TEXT NOT NULL, "address" TEXT NOT NULL, "name" TEXT NOT NULL DEFAULT '', "node_num" INTEGER NULL, "last_used" TEXT NOT NULL, PRIMARY KEY ("kind", "address"));)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "app_settings" ("key" TEXT NOT NULL, "value" TEXT NOT NULL, PRIMARY KEY ("key"));)"_s,
        u"CREATE INDEX messages_channel_time ON messages (channel_key, rx_time)"_s,
        u"CREATE INDEX positions_node_time ON positions (node_num, time)"_s,
        u"CREATE INDEX telemetry_node_kind_time ON telemetry_log (node_num, kind, time)"_s,
    };

    // Entry i names the object created by entry i of expectedStatements: eleven tables, then three
    // indices. The count 11 is also written out in the tests below, so a new table means changing
    // it there too.
    const QStringList schemaEntityNames = {
        u"nodes"_s,
        u"messages"_s,
        u"channels"_s,
        u"positions"_s,
        u"telemetry_log"_s,
        u"traceroutes"_s,
        u"neighbors"_s,
        u"my_node"_s,
        u"config_blobs"_s,
        u"recent_connections"_s,
        u"app_settings"_s,
        u"messages_channel_time"_s,
        u"positions_node_time"_s,
        u"telemetry_node_kind_time"_s,
    };

    // Compares the generated SQL character by character, so even a change in column order or
    // spacing fails. The same order is then required of the entity list and, for its leading part,
    // of the table list.
    TEST(DatabaseSchemaTest, StatementsOfEveryTableAndIndexInEntityOrder)
    {
        const DatabaseSchema schema;
        const QStringList statements = schema.createStatements();
        // An ASSERT rather than an EXPECT, because the loop indexes the expected lists by the
        // position in the generated one and must not run past their end.
        ASSERT_EQ(statements.size(), expectedStatements.size());
        for (int i = 0; i < statements.size(); ++i) {
            // Adds the entity's name to a failure message, which would otherwise show only two
            // very long statements.
            SCOPED_TRACE(schemaEntityNames[i].toStdString());
            EXPECT_EQ(statements[i], expectedStatements[i]);
        }

        QStringList names;
        for (const DatabaseSchema::Entity& entity : schema.allSchemaEntities())
            names.append(entity.name);
        // Comparing whole lists catches a missing, extra or misplaced entity in one check.
        EXPECT_EQ(names, schemaEntityNames);

        QStringList tables;
        for (const TableInfo* table : schema.allTables())
            tables.append(table->name());
        // The first eleven names are the tables, from nodes to app_settings; the indices after
        // them must not appear in allTables.
        EXPECT_EQ(tables, schemaEntityNames.mid(0, 11));
    }

    // Every column that a later schema version added, with its version, in the order the upgrade
    // steps add them.
    TEST(DatabaseSchemaTest, ColumnAdditionStatements)
    {
        // Twenty additions in all. The version is stored with each statement so that a column
        // assigned to the wrong version fails even if its SQL is right.
        const QList<std::pair<int, QString>> expected = {
            { 6,
                uR"(ALTER TABLE "nodes" ADD COLUMN "has_xeddsa_signed" INTEGER NOT NULL DEFAULT 0 CHECK ("has_xeddsa_signed" IN (0, 1));)"_s },
            { 6,
                uR"(ALTER TABLE "messages" ADD COLUMN "xeddsa_signed" INTEGER NOT NULL DEFAULT 0 CHECK ("xeddsa_signed" IN (0, 1));)"_s },
            { 6, uR"(ALTER TABLE "messages" ADD COLUMN "ack_proof" INTEGER NULL;)"_s },
            { 7, uR"(ALTER TABLE "channels" ADD COLUMN "settings" BLOB NULL;)"_s },
            { 8, uR"(ALTER TABLE "nodes" ADD COLUMN "rssi" INTEGER NULL;)"_s },
            { 8, uR"(ALTER TABLE "nodes" ADD COLUMN "modem_preset" TEXT NULL;)"_s },
            { 9, uR"(ALTER TABLE "nodes" ADD COLUMN "new_public_key" BLOB NULL;)"_s },
            { 10, uR"(ALTER TABLE "nodes" ADD COLUMN "first_heard" TEXT NULL;)"_s },
            { 10, uR"(ALTER TABLE "nodes" ADD COLUMN "firmware_version" TEXT NULL;)"_s },
            { 11,
                uR"(ALTER TABLE "traceroutes" ADD COLUMN "answered" INTEGER NOT NULL DEFAULT 1 CHECK ("answered" IN (0, 1));)"_s },
            { 12, uR"(ALTER TABLE "nodes" ADD COLUMN "mirror_lat" REAL NULL;)"_s },
            { 12, uR"(ALTER TABLE "nodes" ADD COLUMN "mirror_lon" REAL NULL;)"_s },
            { 12,
                uR"(ALTER TABLE "nodes" ADD COLUMN "mirror_corrected" INTEGER NOT NULL DEFAULT 0 CHECK ("mirror_corrected" IN (0, 1));)"_s },
            { 13, uR"(ALTER TABLE "nodes" ADD COLUMN "mirror_position_at" TEXT NULL;)"_s },
            { 13, uR"(ALTER TABLE "nodes" ADD COLUMN "mirror_good_lat" REAL NULL;)"_s },
            { 13, uR"(ALTER TABLE "nodes" ADD COLUMN "mirror_good_lon" REAL NULL;)"_s },
            { 13, uR"(ALTER TABLE "nodes" ADD COLUMN "mirror_good_at" TEXT NULL;)"_s },
            { 13, uR"(ALTER TABLE "nodes" ADD COLUMN "radio_good_lat" REAL NULL;)"_s },
            { 13, uR"(ALTER TABLE "nodes" ADD COLUMN "radio_good_lon" REAL NULL;)"_s },
            { 13, uR"(ALTER TABLE "nodes" ADD COLUMN "radio_good_at" TEXT NULL;)"_s },
        };
        QList<std::pair<int, QString>> actual;
        // The version is the outer loop, so the result is grouped by version first, then by table
        // order, then by column order within the table. The range is fixed at 6 to 13: additions
        // of a later version are not looked at until the upper bound is raised.
        for (int version = 6; version <= 13; ++version) {
            for (const TableInfo* table : DatabaseSchema().allTables()) {
                for (const ColumnInfo* column : table->columns()) {
                    // For version 6, nodes contributes has_xeddsa_signed, then messages
                    // contributes xeddsa_signed and ack_proof, which are the first three expected
                    // entries. Columns whose sinceVersion lies outside the loop's range are never
                    // collected.
                    if (column->sinceVersion == version)
                        actual.append({ version, table->addColumnStatement(*column) });
                }
            }
        }
        // Order counts in this comparison, so moving a column within its table's declaration can
        // fail the test when another column of the same version is involved.
        EXPECT_EQ(actual, expected);
    }

    // Adds nothing to the fixture; the separate name gives the tests that need a database file a
    // suite of their own.
    class DatabaseSchemaFileTest : public test::DatabaseFixture { };

    // Reads back what SQLite recorded, which proves that the statements are valid and run in the
    // intended order, something the string comparison cannot show. At the end the schema is
    // created a second time: the tables pass thanks to IF NOT EXISTS, while the plain CREATE INDEX
    // of messages_channel_time fails and surfaces as a DatabaseError.
    TEST_F(DatabaseSchemaFileTest, CreatesTheTablesThenTheIndicesInEntityOrderOnARealFile)
    {
        Database& db = open({ filePath(), Database::Threading::OwnThread, {} });
        // createAll needs the Connection itself, which run hands to the callback. The result is
        // awaited before the query below, and a failure here would end the test.
        await(db.run([&](Connection& connection) { m_schema.createAll(connection); }));

        struct Entry {
            QString type, name, sql;
        };
        // Ordering by rowid gives creation order, which the position checks below depend on. The
        // filter leaves out SQLite's own rows: sqlite_sequence, made for the AUTOINCREMENT tables,
        // and the automatic indices behind UNIQUE and PRIMARY KEY constraints, which have no SQL
        // text.
        const QList<Entry> entries = await(db.select(
            u"SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid"_s,
            {}, [](const ResultRow& row) {
                return Entry { row.value(0).text(), row.value(1).text(), row.value(2).text() };
            }));
        // Stops the test on a different count, since the loop uses the row position to index both
        // expected lists.
        ASSERT_EQ(entries.size(), schemaEntityNames.size());
        for (int i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(schemaEntityNames[i].toStdString());
            // Positions 0 to 10 are tables and 11 to 13 are indices.
            EXPECT_EQ(entries[i].type, i < 11 ? u"table"_s : u"index"_s);
            EXPECT_EQ(entries[i].name, schemaEntityNames[i]);
            // SQLite keeps each statement's text without IF NOT EXISTS and the final semicolon.
            QString stored = expectedStatements[i];
            // Turns CREATE TABLE IF NOT EXISTS "nodes" into CREATE TABLE "nodes". The index
            // statements do not contain the phrase and stay as they are.
            stored.replace(u"IF NOT EXISTS "_s, QString());
            // Only the table statements end in a semicolon; chopping without the test would cut
            // the closing parenthesis off the index statements.
            if (stored.endsWith(u';'))
                stored.chop(1);
            EXPECT_EQ(entries[i].sql, stored);
        }

        // Creating it again changes nothing for the tables; the indices exist already.
        EXPECT_THROW(await(db.run([&](Connection& connection) { m_schema.createAll(connection); })),
            DatabaseError);
    }

    // Covers rows written before a column existed: the table is built by hand without the column,
    // filled, and only then extended through the schema code.
    TEST_F(DatabaseSchemaFileTest, AddedColumnTakesItsDefaultInExistingRows)
    {
        Database& db = open({ filePath(), Database::Threading::OwnThread, {} });
        // The columns are those of traceroutes before version 11, so "answered" is absent.
        // Creating the table through m_schema would include it already, and adding it again would
        // fail.
        await(db.execute(
            uR"(CREATE TABLE "traceroutes" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "request_id" INTEGER NOT NULL, "target_num" INTEGER NOT NULL, "time" TEXT NOT NULL, "data" BLOB NOT NULL))"_s));
        // The row has to go in before the column is added, or the default for existing rows would
        // not be exercised. The id is left to SQLite, and x'' is an empty blob, which still
        // satisfies NOT NULL.
        await(db.execute(u"INSERT INTO traceroutes (request_id, target_num, time, data) "
                         "VALUES (1, 2, '2025-05-01T14:05:09.250 +03:00', x'')"_s));
        await(db.run([&](Connection& connection) {
            // SQLite accepts a NOT NULL column on an existing table only with a non-null default,
            // here 1.
            m_schema.addColumn(connection, TraceroutesTable::info(), TraceroutesTable::answered);
        }));
        // The star picks up the new column as well, and the rows go through the table's own
        // mapping, so the test also covers reading the default back into a record.
        const QList<TracerouteRecord> rows = await(db.select(u"SELECT * FROM traceroutes"_s, {},
            [](const ResultRow& row) { return TraceroutesTable().map(row); }));
        // Guards the access to rows[0] below.
        ASSERT_EQ(rows.size(), 1);
        // The row never stored a value for this column; true comes from DEFAULT 1, so traceroutes
        // saved before the column existed count as answered.
        EXPECT_TRUE(rows[0].answered());
    }

} // namespace
} // namespace korvane
