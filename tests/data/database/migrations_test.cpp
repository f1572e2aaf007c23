/*
 * Checks what opening a database file does to its schema, its rows and its stored version number.
 * Fixture files are written with raw SQL and a chosen version, opened through AppDatabase, closed,
 * and then inspected from outside by path. Versions 5 to 12 are upgraded in place, versions 0 and
 * 4 are rebuilt without their data, and version 14 is either used as it is or refused. The tests
 * judge the outcome by comparing the schema shape with that of a newly created file, by reading
 * back chosen values, or by hashing the file where not a byte may change. Closing the database
 * before looking at the file is part of that order.
 */
#include "database_fixture.h"
#include "live_query_waits.h"
#include "schema_fixtures.h"

#include "data/database/app_database.h"
#include "data/database/migrations.h"
#include "data/database/schema_version_error.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::await;
    using test::column;
    using test::masterNames;
    using test::schemaShape;

    // Order matters: eleven tables, then five indices, compared as a whole list. The last two
    // entries, from position 14 on, are the direct-chat indices that one case below picks out with
    // mid(14), so an entity added in front of them shifts that offset.
    const QStringList entityNames = {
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
        u"messages_direct_from_time"_s,
        u"messages_direct_to_time"_s,
    };

    // Rows as the old versions stored them: a node heard on the radio and a node known only from
    // the mirror, each with a position, a message, a channel and a traceroute.
    const QStringList version5Rows = {
        u"INSERT INTO nodes (num, long_name, short_name, last_heard, latitude, longitude, "
        u"on_radio) "
        u"VALUES (1, 'Радио', 'R', '2025-01-01T10:00:00.000Z', 55.75, 37.61, 1)"_s,
        u"INSERT INTO nodes (num, long_name, latitude, longitude, on_mirror) "
        u"VALUES (2, 'Зеркало', 59.93, 30.33, 1)"_s,
        u"INSERT INTO messages (packet_id, from_num, to_num, channel_key, body, rx_time) "
        u"VALUES (7, 1, 4294967295, 'longfast', 'привет', '2025-01-01T10:00:01.000Z')"_s,
        u"INSERT INTO channels (\"index\", name, role, psk) VALUES (0, 'LongFast', 1, x'01')"_s,
        u"INSERT INTO traceroutes (request_id, target_num, time, data) "
        u"VALUES (99, 1, '2025-01-01T10:00:02.000Z', x'')"_s,
        u"INSERT INTO app_settings (key, value) VALUES ('connection.autoConnect', 'false')"_s,
    };

    // Opens the file as the application does and waits for the opening (and its migration).
    void openLikeTheApplication(const QString& path)
    {
        // On a thread of its own the opening runs apart from the caller, so constructing the
        // object does not yet mean that the file is migrated.
        AppDatabase db({ path, Database::Threading::OwnThread });
        // The empty job has nothing to do itself. Awaiting it holds the test until the opening is
        // over, and an opening that fails throws here instead of passing unnoticed.
        await(db.database().run([](Connection&) {}));
        // Callers read or hash the file right after this function returns, so the connection has
        // to be closed by then.
        await(db.close());
    }

    // Equal hashes mean that nothing was written, which is stricter than comparing schema or rows.
    // A file that cannot be opened gives an empty array, which differs from any real digest of 32
    // bytes.
    QByteArray fileHash(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }

    // One file to upgrade. The statements build its content and the version is stamped on it;
    // check looks only at what is special to the case, since the final version and the schema
    // shape are compared for all cases in the loop. The name also becomes the file name, so it
    // must be unique and valid in a path.
    struct UpgradeCase {
        const char* name;
        int version;
        QStringList statements;
        std::function<void(const QString& path)> check;
    };

    class MigrationsTest : public test::DatabaseFixture {
    protected:
        // Builds the reference shape through the same opening path as the upgraded files, so the
        // expectation follows the current schema without a hand-written copy. No case is named
        // "fresh", so its file does not collide with theirs.
        QStringList freshShape()
        {
            const QString path = filePath(u"fresh.sqlite"_s);
            openLikeTheApplication(path);
            return schemaShape(path);
        }
    };

    TEST_F(MigrationsTest, EveryOlderVersionOpensWithTheSchemaOfANewFile)
    {
        // Taken before the loop and required to be non-empty, because comparing against an empty
        // shape would say nothing about the upgrades.
        const QStringList fresh = freshShape();
        ASSERT_FALSE(fresh.isEmpty());

        const UpgradeCase cases[] = {
            { "new empty file", 0, {},
                [](const QString& path) {
                    // Tables first, then indices, in entity order.
                    EXPECT_EQ(masterNames(path), entityNames);
                } },
            { "version 0 of another program", 0,
                {
                    u"CREATE TABLE nodes (id TEXT, payload BLOB)"_s,
                    u"INSERT INTO nodes VALUES ('a', x'00')"_s,
                    u"CREATE TABLE \"odd \"\"name\"\"; DROP TABLE other; --\" (x)"_s,
                    u"CREATE TABLE \"x\"\"; CREATE TABLE pwned (y); --\" (x)"_s,
                    u"CREATE TABLE other (x INTEGER PRIMARY KEY AUTOINCREMENT, y TEXT UNIQUE)"_s,
                    u"INSERT INTO other (y) VALUES ('keep?')"_s,
                    u"CREATE INDEX other_y ON other (y)"_s,
                    u"CREATE VIEW \"view \"\" with quote\" AS SELECT y FROM other"_s,
                    u"CREATE TRIGGER other_log AFTER INSERT ON other BEGIN "
                    u"INSERT INTO nodes VALUES ('t', NULL); END"_s,
                    u"CREATE TABLE sqliteish (x)"_s,
                },
                [](const QString& path) {
                    // The exact match means that the foreign tables, view, index and trigger are
                    // all gone. The names with embedded quotes would break a DROP statement that
                    // did not double them, and "sqliteish" would survive a filter such as LIKE
                    // 'sqlite_%', where the underscore matches any character.
                    EXPECT_EQ(masterNames(path), entityNames);
                    // The old nodes table shares its name with a current one but has other
                    // columns. Zero rows show that it was replaced, not kept with its row 'a'.
                    EXPECT_EQ(column(path, u"SELECT count(*) FROM nodes"_s), QStringList { u"0"_s });
                } },
            { "version 4 with data", 4,
                {
                    u"CREATE TABLE nodes (num INTEGER PRIMARY KEY, long_name TEXT)"_s,
                    u"INSERT INTO nodes VALUES (1, 'old')"_s,
                    u"CREATE TABLE settings (key TEXT, value TEXT)"_s,
                    u"INSERT INTO settings VALUES ('a', 'b')"_s,
                },
                [](const QString& path) {
                    // Version 4 lies below the oldest version that is upgraded in place, so its
                    // settings table disappears and its nodes table is made anew.
                    EXPECT_EQ(masterNames(path), entityNames);
                    EXPECT_EQ(column(path, u"SELECT count(*) FROM nodes"_s), QStringList { u"0"_s });
                } },
            { "version 5", 5, test::schemaVersion5() + version5Rows,
                [](const QString& path) {
                    // Old columns keep their values; new ones take their defaults.
                    EXPECT_EQ(column(path,
                                  u"SELECT long_name || '|' || last_heard || '|' || "
                                  u"has_xeddsa_signed || '|' || quote(rssi) || '|' || "
                                  u"mirror_corrected || '|' || quote(first_heard) "
                                  u"FROM nodes WHERE num = 1"_s),
                        QStringList { u"Радио|2025-01-01T10:00:00.000Z|0|NULL|0|NULL"_s });
                    // In SQL, joining NULL with || makes the whole string NULL. quote() turns it
                    // into the text NULL first, which keeps the other parts readable in the
                    // expected value.
                    EXPECT_EQ(column(path,
                                  u"SELECT body || '|' || xeddsa_signed || '|' || quote(ack_proof) "
                                  u"FROM messages"_s),
                        QStringList { u"привет|0|NULL"_s });
                    EXPECT_EQ(column(path, u"SELECT quote(settings) FROM channels"_s),
                        QStringList { u"NULL"_s });
                    // The stored traceroute has an empty data blob and no value for answered, yet
                    // it reads 1 after the upgrade.
                    EXPECT_EQ(column(path, u"SELECT answered FROM traceroutes"_s),
                        QStringList { u"1"_s });
                    EXPECT_EQ(column(path, u"SELECT value FROM app_settings"_s),
                        QStringList { u"false"_s });
                    // Step 12 ran on the way: the mirror-only node's position moved.
                    EXPECT_EQ(column(path,
                                  u"SELECT quote(latitude) || '|' || quote(mirror_lat) FROM nodes "
                                  u"ORDER BY num"_s),
                        (QStringList { u"55.75|NULL"_s, u"NULL|59.93"_s }));
                } },
            { "version 10 with traceroutes", 10,
                test::schemaVersion5() + test::additionsUpTo(10) + version5Rows
                    + QStringList { u"INSERT INTO traceroutes (request_id, target_num, time, data) "
                                    u"VALUES (100, 2, '2025-01-01T11:00:00.000Z', x'0a00')"_s },
                [](const QString& path) {
                    // Both old rows become answered, the one with an empty blob and the one
                    // holding x'0a00', so the content of data does not decide it.
                    EXPECT_EQ(column(path, u"SELECT answered FROM traceroutes ORDER BY id"_s),
                        (QStringList { u"1"_s, u"1"_s }));
                } },
            { "version 11 with positions to move", 11,
                test::schemaVersion5() + test::additionsUpTo(11) + version5Rows,
                [](const QString& path) {
                    // Node 1 was heard on the radio and keeps 55.75 and 37.61. Node 2 is known
                    // only from the mirror, so 59.93 and 30.33 move to the mirror columns and its
                    // radio columns become NULL.
                    EXPECT_EQ(column(path,
                                  u"SELECT num || '|' || quote(latitude) || '|' || "
                                  u"quote(longitude) || '|' || quote(mirror_lat) || '|' || "
                                  u"quote(mirror_lon) FROM nodes ORDER BY num"_s),
                        (QStringList { u"1|55.75|37.61|NULL|NULL"_s,
                            u"2|NULL|NULL|59.93|30.33"_s }));
                } },
            { "version 12", 12,
                test::schemaVersion5() + test::additionsUpTo(12)
                    + QStringList {
                          u"INSERT INTO nodes (num, latitude, longitude, mirror_lat, mirror_lon) "
                          u"VALUES (3, 1.5, 2.5, 3.5, 4.5)"_s,
                      },
                [](const QString& path) {
                    // The data move belongs to step 12 and does not run again.
                    EXPECT_EQ(column(path,
                                  u"SELECT latitude || '|' || longitude || '|' || mirror_lat || "
                                  u"'|' || mirror_lon || '|' || quote(radio_good_at) FROM nodes"_s),
                        QStringList { u"1.5|2.5|3.5|4.5|NULL"_s });
                } },
            { "version 13 written before the direct-chat indices", 13,
                test::schemaVersion5() + test::additionsUpTo(13) + version5Rows
                    + QStringList {
                          u"INSERT INTO messages (packet_id, from_num, to_num, body, rx_time) "
                          u"VALUES (8, 1, 2, 'лично', '2025-01-01T10:00:03.000Z')"_s,
                      },
                [](const QString& path) {
                    // Only the indices were added; the rows are as they were.
                    EXPECT_EQ(masterNames(path).mid(14), entityNames.mid(14));
                    EXPECT_EQ(column(path, u"SELECT body FROM messages ORDER BY id"_s),
                        (QStringList { u"привет"_s, u"лично"_s }));
                    // Opened again, it is left alone.
                    const QByteArray before = fileHash(path);
                    // The fixture already carried stamp 13 while it lacked two indices, so the
                    // stamp alone cannot tell that work is left. Once they exist, a second opening
                    // must find nothing to write.
                    openLikeTheApplication(path);
                    EXPECT_EQ(fileHash(path), before);
                } },
        };
        for (const UpgradeCase& c : cases) {
            SCOPED_TRACE(c.name);
            const QString path = filePath(QString::fromLatin1(c.name) + u".sqlite"_s);
            test::writeFixture(path, c.statements, c.version);
            // Confirms the starting point: with a wrong stamp the case would exercise different
            // upgrade steps than its name says.
            ASSERT_EQ(test::storedVersion(path), c.version);

            openLikeTheApplication(path);

            EXPECT_EQ(test::storedVersion(path), 13);
            // Columns added one by one must end up in the same shape as columns created with the
            // table, whichever version the file started from.
            EXPECT_EQ(schemaShape(path), fresh);
            c.check(path);
        }
    }

    TEST_F(MigrationsTest, UpgradeStepsCoverEveryAddedColumnOnce)
    {
        QStringList fromSteps;
        const QMap<int, Migrations::Step>& steps = Migrations::upgradeSteps();
        // The first step is 6 because version 5 is the oldest schema upgraded in place. A new
        // schema version needs its key here and its statements in the fixtures.
        EXPECT_EQ(steps.keys(), (QList<int> { 6, 7, 8, 9, 10, 11, 12, 13 }));
        for (auto it = steps.cbegin(); it != steps.cend(); ++it) {
            for (const Migrations::Step::Column& added : it->columns) {
                // A column filed under the wrong step would be missed by some files. If one
                // introduced in version 10 sat in step 9, a file stamped 9 would lack it and no
                // later step would add it.
                EXPECT_EQ(added.column->sinceVersion, it.key())
                    << added.column->sqlName().toStdString();
                fromSteps.append(added.table->addColumnStatement(*added.column));
            }
        }
        // QMap iterates in ascending key order, so the statements come out by version. Comparing
        // the full lists catches a column that is missing, listed twice or out of order.
        EXPECT_EQ(fromSteps, test::additionsUpTo(13));
    }

    TEST_F(MigrationsTest, FailingStepLeavesTheFileAndItsVersionAsTheyWere)
    {
        // A version 7 file whose nodes table already has a column of version 10: steps 8 and 9
        // succeed, step 10 fails.
        const QString path = filePath();
        test::writeFixture(path,
            test::schemaVersion5() + test::additionsUpTo(7) + version5Rows
                + QStringList { u"ALTER TABLE nodes ADD COLUMN first_heard TEXT NULL"_s },
            7);
        const QByteArray before = fileHash(path);
        const QStringList shapeBefore = schemaShape(path);

        AppDatabase db({ path, Database::Threading::OwnThread });
        // The second attempt uses the same AppDatabase: after a failed opening, a later request
        // must report the same error and not run on a half-upgraded file.
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt);
            try {
                await(db.getSetting(u"connection.autoConnect"_s));
                // ADD_FAILURE records the failure and carries on, whereas FAIL would return from
                // the test before the database is closed and the file compared.
                ADD_FAILURE() << "the opening did not fail";
            } catch (const DatabaseError& error) {
                EXPECT_TRUE(error.sqliteMessage().contains(u"duplicate column name: first_heard"_s))
                    << error.sqliteMessage().toStdString();
            }
        }
        await(db.close());

        // For the bytes to match, the columns that steps 8 and 9 had already added must be undone
        // together with the failed step 10.
        EXPECT_EQ(fileHash(path), before);
        EXPECT_EQ(test::storedVersion(path), 7);
        EXPECT_EQ(schemaShape(path), shapeBefore);
        // A leftover rollback journal would mean a transaction that was never finished, which
        // SQLite would have to roll back at the next opening.
        EXPECT_FALSE(QFile::exists(path + u"-journal"_s));
    }

    TEST_F(MigrationsTest, NewerFileThatHoldsTheWholeSchemaOpensUnchanged)
    {
        // What a later version might have written: today's schema plus a column and a table.
        const QString path = filePath();
        test::writeFixture(path,
            test::schemaVersion5() + test::additionsUpTo(13) + version5Rows
                + QStringList {
                    u"ALTER TABLE nodes ADD COLUMN later_column TEXT NULL"_s,
                    u"UPDATE nodes SET later_column = 'kept'"_s,
                    u"CREATE TABLE later_table (x)"_s,
                },
            14);
        const QStringList shapeBefore = schemaShape(path);

        AppDatabase db({ path, Database::Threading::OwnThread });
        EXPECT_EQ(await(db.getSetting(u"connection.autoConnect"_s)), u"false"_s);
        // The file is not merely readable: ordinary writes have to work as well, beside a column
        // and a table that this schema does not know.
        await(db.setSetting(u"written"_s, u"by 13"_s));
        auto nodes = db.watchNodes(true);
        EXPECT_EQ(test::waitForResult(*nodes).size(), 2);
        // The live query is released before its database is closed.
        nodes.reset();
        await(db.close());

        // Not stamped 13: the later version must still find its own stamp.
        EXPECT_EQ(test::storedVersion(path), 14);
        EXPECT_EQ(schemaShape(path), shapeBefore);
        EXPECT_EQ(column(path, u"SELECT later_column FROM nodes"_s),
            (QStringList { u"kept"_s, u"kept"_s }));
    }

    TEST_F(MigrationsTest, NewerFileThatLacksAColumnIsRefusedUntouched)
    {
        // A later version that rebuilt nodes without the radio position columns.
        const QString path = filePath();
        QStringList statements = test::schemaVersion5() + test::additionsUpTo(13);
        // Rebuilds nodes with only num and long_name, as SQLite migrations commonly do: create a
        // new table, drop the old one, rename. The stamp of 14 then covers a table that lacks
        // columns needed here.
        statements += {
            u"CREATE TABLE nodes_new (num INTEGER NOT NULL PRIMARY KEY, long_name TEXT)"_s,
            u"DROP TABLE nodes"_s,
            u"ALTER TABLE nodes_new RENAME TO nodes"_s,
            u"INSERT INTO nodes VALUES (5, 'later')"_s,
        };
        test::writeFixture(path, statements, 14);
        const QByteArray before = fileHash(path);

        AppDatabase db({ path, Database::Threading::OwnThread });
        try {
            await(db.getSetting(u"any"_s));
            FAIL() << "the file was not refused";
        } catch (const SchemaVersionError& error) {
            EXPECT_EQ(error.storedVersion(), 14);
            EXPECT_EQ(error.message(),
                u"База данных записана более новой версией приложения (версия схемы 14) и не "
                u"подходит этой версии. Обновите приложение."_s);
            // The user-facing message names only the version, while the detail text names a column
            // that is missing, which tells a developer why the file was refused.
            EXPECT_TRUE(error.sqliteMessage().contains(u"nodes.latitude"_s));
        }
        await(db.close());
        // The refusal must come before any write. Unlike a file older than version 5, a newer one
        // is not rebuilt, so row 5 stays for the later version.
        EXPECT_EQ(fileHash(path), before);
        EXPECT_EQ(test::storedVersion(path), 14);
    }

    TEST_F(MigrationsTest, OpeningOfACurrentFileRunsNothing)
    {
        const QString path = filePath();
        openLikeTheApplication(path);
        // Adds a foreign table behind the application's back. The hash is taken after this, since
        // the statement itself changes the file.
        test::runRaw(path, { u"CREATE TABLE extra (x)"_s });
        const QByteArray before = fileHash(path);
        openLikeTheApplication(path);
        EXPECT_EQ(fileHash(path), before);
        // Unknown tables are dropped only when an old file is rebuilt; in a file that is already
        // current they stay.
        EXPECT_TRUE(masterNames(path).contains(u"extra"_s));
    }

} // namespace
} // namespace korvane
