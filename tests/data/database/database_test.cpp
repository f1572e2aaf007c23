/*
 * Tests the database layer against real SQLite files: which thread runs a job, how errors and
 * closing behave, what permissions the files get and which tables a commit announces. Jobs return
 * futures, so a test normally awaits the result and then checks rows, error codes or file modes.
 * Announcements arrive separately through the fixture's m_changes. The announcement tests call
 * settle() once to discard what the setup caused, run the statements under test, and call settle()
 * again to compare what came out. Lock and replacement tests also open plain Connection objects on
 * the test's thread, beside or instead of the Database.
 */
#include "database_fixture.h"

#include "core/async/when_finished.h"
#include "data/database/database_error.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::await;
    using Threading = Database::Threading;

    // The key column is unique, so inserting the same key twice in one file fails. Tests rely on
    // this for the duplicate case, and loops that reuse the key "a" have to start from a fresh
    // file.
    const QString insertSetting = u"INSERT INTO app_settings (key, value) VALUES (?, ?)"_s;

    // Returns -1 when the path cannot be examined, so a comparison with 0600 or 0700 also fails
    // for a missing file.
    int permissions(const QString& path)
    {
        // The word struct is needed here because stat is also the name of the function called
        // below.
        struct stat status { };
        if (::stat(QFile::encodeName(path).constData(), &status) != 0)
            return -1;
        // Keeps the nine permission bits and drops the file type: a regular file with mode 0100600
        // gives 0600.
        return int(status.st_mode & 0777);
    }

    // --- threads, futures and errors
    // --------------------------------------------------------------

    class DatabaseTest : public test::DatabaseFixture { };

    // Both databases are alive at the same time, so their threads cannot share an id; an id could
    // be reused only after one of the threads had ended.
    TEST_F(DatabaseTest, NamedDatabaseRunsEveryJobOnItsOwnThreadInOrder)
    {
        Database& db = open({ filePath(), Threading::OwnThread, {} });
        Database other({ filePath(u"other.sqlite"_s), Threading::OwnThread, {} });

        auto threadOf = [](Database& database) {
            return await(database.run([](Connection&) { return std::this_thread::get_id(); }));
        };
        const std::thread::id first = threadOf(db);
        EXPECT_NE(first, std::this_thread::get_id());
        EXPECT_EQ(threadOf(db), first);
        EXPECT_NE(threadOf(other), first);

        // The jobs share ownership of the vector. It needs no lock, because the jobs append on the
        // database's single thread and the test reads only after the last job has finished.
        auto order = std::make_shared<std::vector<int>>();
        QFuture<void> last;
        for (int i = 0; i < 200; ++i)
            last = db.run([order, i](Connection&) { order->push_back(i); });
        // Waiting for the last future alone is enough only if jobs run in the order of submission.
        // A job overtaken by the last one would show up as a short or misordered vector.
        await(last);
        ASSERT_EQ(order->size(), 200u);
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ((*order)[size_t(i)], i);
    }

    TEST_F(DatabaseTest, TemporaryDatabaseRunsOnTheCallingThread)
    {
        // The threading option decides where jobs run, not the path, so an in-memory database and
        // one on a file have to behave alike.
        for (const QString& path : { u":memory:"_s, filePath(u"temporary.sqlite"_s) }) {
            SCOPED_TRACE(path.toStdString());
            Database db({ path, Threading::CallingThread, {} });
            QFuture<std::thread::id> future
                = db.run([](Connection&) { return std::this_thread::get_id(); });
            // Checked before anything waits: with CallingThread the job has already run when run()
            // returns. Awaiting first would hide a job that was merely queued.
            ASSERT_TRUE(future.isFinished());
            EXPECT_EQ(future.result(), std::this_thread::get_id());
            await(db.execute(u"CREATE TABLE t (x)"_s));
            // The result of execute() is the number of rows changed, here the two rows of one
            // INSERT.
            EXPECT_EQ(await(db.execute(u"INSERT INTO t VALUES (1), (2)"_s)), 2);
        }
        // The special name has to reach SQLite as an in-memory database and not become a file of
        // that name in the working directory.
        EXPECT_FALSE(QFileInfo::exists(u":memory:"_s));
    }

    TEST_F(DatabaseTest, ContinuationRunsOnTheContextThreadAfterTheChangeIsAnnounced)
    {
        Database& db = openWithSchema();
        QObject context;
        std::optional<std::thread::id> thread;
        // Starts at -1 so that a continuation that never ran differs from one that ran before any
        // announcement, which would store 0.
        int announcedBefore = -1;
        whenFinished(db.execute(insertSetting, { u"a"_s, u"1"_s }), &context, [&](QFuture<qint64>) {
            thread = std::this_thread::get_id();
            announcedBefore = int(m_changes.size());
        });
        // Waits by polling rather than with await(), which would block this thread, the one on
        // which the continuation has to run.
        ASSERT_TRUE(test::waitUntil([&] { return thread.has_value(); }));
        EXPECT_EQ(*thread, std::this_thread::get_id());
        EXPECT_EQ(announcedBefore, 1);
    }

    TEST_F(DatabaseTest, JobIssuedFromInsideAJobRunsInsideItsTransaction)
    {
        Database& db = openWithSchema();
        EXPECT_THROW(await(db.transaction([&](Connection&) {
            // Would wait forever if it were queued behind the running job.
            EXPECT_EQ(await(db.execute(insertSetting, { u"a"_s, u"1"_s })), 1);
            throw std::runtime_error("abandon");
        })),
            std::runtime_error);
        // The inner insert reported one row, yet the count is 0: it ran as part of the outer
        // transaction and was undone with it. A separately committed insert would leave 1.
        EXPECT_EQ(await(db.run([](Connection& connection) {
            return connection.selectValue(u"SELECT count(*) FROM app_settings"_s)->integer();
        })),
            0);
    }

    // One failing statement: the code is compared with SQLite's extended result code, and the
    // detail is a fragment that SQLite's own message has to contain.
    struct ErrorCase {
        const char* name;
        QString sql;
        QList<SqlValue> parameters;
        int code;
        const char* detail;
    };

    TEST_F(DatabaseTest, SqliteErrorsCarryTheirCodeAndText)
    {
        Database& db = openWithSchema();
        // Stores the key that the "duplicate key" case below collides with.
        await(db.execute(insertSetting, { u"a"_s, u"1"_s }));
        // An extended code holds the primary code in its low byte: 1555 is 19 + 6 * 256 and 275 is
        // 19 + 1 * 256, both constraint failures (19) of different kinds. Codes below 256 have no
        // extension.
        const ErrorCase cases[] = {
            { "syntax", u"SELEKT 1"_s, {}, 1, "syntax error" },
            { "missing table", u"SELECT * FROM nowhere"_s, {}, 1, "no such table" },
            { "duplicate key", insertSetting, { u"a"_s, u"2"_s }, 1555,
                "UNIQUE constraint failed" },
            { "check", u"INSERT INTO nodes (num, is_favorite) VALUES (1, 2)"_s, {}, 275,
                "CHECK constraint failed" },
            { "parameter count", insertSetting, { u"b"_s }, 25, "parameters" },
            { "two statements", u"SELECT 1; SELECT 2"_s, {}, 21, "more than one statement" },
        };
        for (const ErrorCase& c : cases) {
            SCOPED_TRACE(c.name);
            try {
                await(db.execute(c.sql, c.parameters));
                // Records the failure without leaving the test, so the remaining cases still run;
                // FAIL() would return at once.
                ADD_FAILURE() << "no error";
            } catch (const DatabaseError& error) {
                EXPECT_EQ(error.extendedCode(), c.code);
                EXPECT_TRUE(error.sqliteMessage().contains(QString::fromLatin1(c.detail)))
                    << error.sqliteMessage().toStdString();
                // The message meant for display has a Russian prefix, while sqliteMessage() keeps
                // SQLite's English text for the check above.
                EXPECT_TRUE(error.message().startsWith(u"Ошибка базы данных: "_s));
            }
        }
    }

    TEST_F(DatabaseTest, FileThatIsNotADatabaseFailsTheStatement)
    {
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The content has to be non-empty and lack SQLite's header. An empty file would be
        // accepted as a new, empty database.
        file.write(QByteArray(4096, 'x'));
        file.close();
        Database& db = open({ filePath(), Threading::OwnThread, {} });
        try {
            // Reading sqlite_master makes SQLite read the file's header, which is where the wrong
            // content is noticed.
            await(db.execute(u"SELECT count(*) FROM sqlite_master"_s));
            FAIL() << "no error";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.code(), 26); // SQLITE_NOTADB
        }
    }

    TEST_F(DatabaseTest, FailedOpeningFailsTheJobAndTheNextJobTriesAgain)
    {
        int attempts = 0;
        // The opening callback fails on its first call and creates the table on its second. The
        // first insert therefore fails with the opening's error, and the second succeeds only if
        // the database is opened again.
        Database& db
            = open({ filePath(), Threading::OwnThread, [&attempts](Connection& connection) {
                        if (++attempts == 1)
                            throw DatabaseError(1, u"first opening fails"_s);
                        connection.execute(u"CREATE TABLE t (x)"_s);
                    } });
        EXPECT_THROW(await(db.execute(u"INSERT INTO t VALUES (1)"_s)), DatabaseError);
        EXPECT_EQ(await(db.execute(u"INSERT INTO t VALUES (1)"_s)), 1);
        EXPECT_EQ(attempts, 2);
        // The writes of the opening itself announce nothing.
        EXPECT_EQ(settle(), (QList<QSet<QString>> { { u"t"_s } }));

        // A folder that is a file cannot hold a database.
        QFile blocker(filePath(u"blocker"_s));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The path leads through a regular file, so neither the folder nor the database can be
        // created there.
        Database broken({ filePath(u"blocker/db.sqlite"_s), Threading::OwnThread, {} });
        try {
            await(broken.execute(u"SELECT 1"_s));
            FAIL() << "no error";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.code(), 14); // SQLITE_CANTOPEN
        }
    }

    TEST_F(DatabaseTest, CloseFinishesQueuedJobsAndRefusesLaterOnes)
    {
        Database& db = openWithSchema();
        QFuture<qint64> queued = db.execute(insertSetting, { u"a"_s, u"1"_s });
        QFuture<void> closed = db.close();
        // Issued before the closing is awaited: jobs are refused from the moment close() is
        // called, not only once it has finished.
        EXPECT_THROW(await(db.execute(u"SELECT 1"_s)), DatabaseError);
        await(closed);
        EXPECT_EQ(await(queued), 1);
        EXPECT_TRUE(db.isClosed());

        // A fresh connection to the same file shows that the queued insert was really committed,
        // not just reported as done.
        Database reopened({ filePath(), Threading::CallingThread, {} });
        EXPECT_EQ(await(reopened.run([](Connection& connection) {
            return connection.selectValue(u"SELECT value FROM app_settings"_s)->text();
        })),
            u"1"_s);
    }

    TEST_F(DatabaseTest, JobsSubmittedWhileClosingNeverReopenTheDatabase)
    {
        // Threads keep submitting while another closes: each job runs before the closing or fails;
        // none may slip in behind it, where it would open the database again.
        for (int round = 0; round < 100; ++round) {
            // Counts openings. The callback runs on the database's thread while the test reads the
            // counter from its own, hence the atomic; shared ownership keeps it alive as long as
            // the callback.
            auto opens = std::make_shared<std::atomic<int>>(0);
            Database db(
                { u":memory:"_s, Threading::OwnThread, [opens](Connection&) { ++*opens; } });
            // Forces the one legitimate opening before the race starts, so a count of 2 can only
            // come from a job that reopened the database.
            await(db.execute(u"SELECT 1"_s));

            std::atomic<int> submitted = 0;
            // Each thread fills its own list, so the lists need no lock; the test reads them after
            // joining. The loop ends once closing is visible, and the extra job after it is
            // certain to come too late.
            auto submit = [&](QList<QFuture<void>>& futures) {
                while (!db.isClosed()) {
                    futures.append(db.run([](Connection&) {}));
                    ++submitted;
                }
                futures.append(db.run([](Connection&) {}));
            };
            QList<QFuture<void>> first;
            QList<QFuture<void>> second;
            std::thread a([&] { submit(first); });
            std::thread b([&] { submit(second); });
            // Lets both threads get going before closing, so that close() meets a stream of
            // submissions and not an idle database.
            while (submitted < 20)
                std::this_thread::yield();
            await(db.close());
            a.join();
            b.join();
            int refused = 0;
            for (const auto* futures : { &first, &second }) {
                for (QFuture<void> future : *futures) {
                    try {
                        await(future);
                    } catch (const DatabaseError&) {
                        ++refused;
                    }
                }
            }
            // Each of the two threads submits one job after seeing the database closed, so at
            // least two are refused. More may be, when closing falls between a thread's check and
            // its submission.
            ASSERT_GE(refused, 2);
            ASSERT_EQ(opens->load(), 1) << "round " << round;
        }
    }

    TEST_F(DatabaseTest, JobIssuedFromInsideAJobStillRunsOnceClosingIsRequested)
    {
        // Closing, or destroying, the database while a job runs must not fail the jobs that the
        // running job issues itself: they belong to a job submitted before the closing.
        for (const bool destroy : { false, true }) {
            SCOPED_TRACE(destroy ? "destroyed" : "closed");
            // Without a fresh file the second round would find the key "a" stored by the first,
            // and its insert would fail as a duplicate.
            QFile::remove(filePath());
            // Held by a plain pointer so that one round can destroy the database while its job is
            // still running.
            auto* db = new Database({ filePath(), Threading::OwnThread,
                [](Connection& connection) { DatabaseSchema().createAll(connection); } });
            // The job spins until closing has been requested, which guarantees that its nested
            // execute() is issued after the request. The job uses db to its very end, so the
            // destructor has to wait for it.
            QFuture<qint64> outer = db->transaction([db](Connection&) {
                while (!db->isClosed())
                    std::this_thread::yield();
                return await(db->execute(insertSetting, { u"a"_s, u"1"_s }));
            });
            if (destroy)
                delete db;
            else
                await(db->close());
            // The outer future stays usable after the database is deleted, and carries the nested
            // insert's row count.
            EXPECT_EQ(await(outer), 1);
            if (!destroy)
                delete db;

            Database reopened({ filePath(), Threading::CallingThread, {} });
            EXPECT_EQ(await(reopened.run([](Connection& connection) {
                return connection.selectValue(u"SELECT count(*) FROM app_settings"_s)->integer();
            })),
                1);
        }
    }

    // A replaced node database and its successor share one file for a while; a write of the
    // second that meets the first's lock (its closing checkpoint, a write) waits instead of
    // failing at once.
    TEST_F(DatabaseTest, WriteWaitsForAnotherConnectionsLockOnTheSameFile)
    {
        Database& db = openWithSchema();
        await(db.execute(u"PRAGMA journal_mode = WAL"_s));
        // Another connection to the file, here on the test's thread, holds the write lock.
        std::unique_ptr<Connection> other = Connection::open(filePath());
        // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would take it only at the
        // first write and leave nothing to wait for.
        other->execute(u"BEGIN IMMEDIATE"_s);

        QFuture<qint64> writing = db.execute(insertSetting, { u"k"_s, u"v"_s });
        // Released from the event loop while the write is held up.
        QTimer::singleShot(200, [&other] { other->execute(u"COMMIT"_s); });
        // This has to keep the event loop running. A blocking await() would stop the timer that
        // commits on this same thread, and the lock would not be released while the insert waits
        // for it.
        ASSERT_TRUE(test::waitUntil([&] { return writing.isFinished(); }));
        EXPECT_EQ(await(writing), 1);
    }

    // A file replaced under an open connection (as an import replaces a node database): the old
    // connection, closing last on its file, must not delete the log and shared memory of the
    // file now at its path, whose connection keeps writing there.
    TEST_F(DatabaseTest, ClosingAReplacedFileLeavesTheNewFilesCompanions)
    {
        const auto wal = [](Connection& connection) {
            connection.selectValue(u"PRAGMA journal_mode = WAL"_s);
            connection.execute(u"CREATE TABLE IF NOT EXISTS t (x)"_s);
        };
        std::unique_ptr<Connection> old = Connection::open(filePath());
        wal(*old);
        old->execute(u"INSERT INTO t VALUES ('old')"_s);

        const QString replacement = filePath(u"replacement.sqlite"_s);
        {
            // The inner scope closes this connection before the rename, so no connection is open
            // on the replacement when it is moved.
            std::unique_ptr<Connection> made = Connection::open(replacement);
            made->execute(u"CREATE TABLE t (x)"_s);
        }
        // The names go away, but the old connection keeps its open files. The assertion also
        // proves that both companions existed, so the test really runs in WAL mode.
        for (const QString& companion : { filePath() + u"-wal"_s, filePath() + u"-shm"_s })
            ASSERT_TRUE(QFile::remove(companion));
        // The rename puts a different file at the path, while the old connection stays attached to
        // the one it opened.
        ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(),
                      QFile::encodeName(filePath()).constData()),
            0);

        std::unique_ptr<Connection> current = Connection::open(filePath());
        wal(*current);
        current->execute(u"INSERT INTO t VALUES ('new')"_s);
        // The last connection to a WAL database normally deletes the companions by name on
        // closing. Those names now belong to the current connection's files, so deleting them
        // would cut off later readers from its log.
        old.reset();

        EXPECT_TRUE(QFileInfo::exists(filePath() + u"-wal"_s));
        EXPECT_TRUE(QFileInfo::exists(filePath() + u"-shm"_s));
        // A third connection sees what the current one wrote (still in its log), and it can go
        // on writing.
        std::unique_ptr<Connection> reader = Connection::open(filePath());
        const auto rows = [&] {
            return reader->select(u"SELECT x FROM t ORDER BY rowid"_s, {},
                [](const ResultRow& row) { return row.value(0).text(); });
        };
        // The row 'old' went into the replaced file and must not appear here.
        EXPECT_EQ(rows(), QStringList { u"new"_s });
        current->execute(u"INSERT INTO t VALUES ('more')"_s);
        EXPECT_EQ(rows(), (QStringList { u"new"_s, u"more"_s }));
    }

    TEST_F(DatabaseTest, RepeatedQueryReadsTheColumnsOfAChangedTable)
    {
        // The statement of "SELECT *" is kept prepared; after the table changes, its rows are
        // read under the new column names.
        Database& db = open({ filePath(), Threading::OwnThread, {} });
        // Renders each row as name=value pairs, such as "a=1,b=2", so that a stale column name,
        // order or count changes the text. The SQL is identical on every call, which is what lets
        // a prepared statement be reused.
        auto read = [&] {
            return await(db.select(u"SELECT * FROM t"_s, {}, [](const ResultRow& row) {
                QStringList cells;
                for (int i = 0; i < row.columnCount(); ++i)
                    cells.append(row.columnName(i) + u'=' + row.value(i).toDebugString());
                return cells.join(u',');
            }));
        };
        await(db.execute(u"CREATE TABLE t (a, b)"_s));
        await(db.execute(u"INSERT INTO t VALUES (1, 2)"_s));
        EXPECT_EQ(read(), QStringList { u"a=1,b=2"_s });

        // The cases run in order on one table, without a reset between them. The second swaps the
        // column order but also the values, so reading it under old names would give "a=2,b=1"
        // instead of "b=2,a=1".
        const struct {
            const char* name;
            QStringList change;
            QString expected;
        } cases[] = {
            { "column added", { u"ALTER TABLE t ADD COLUMN c INTEGER NOT NULL DEFAULT 3"_s },
                u"a=1,b=2,c=3"_s },
            { "table made anew in another column order",
                { u"DROP TABLE t"_s, u"CREATE TABLE t (b, a)"_s, u"INSERT INTO t VALUES (2, 1)"_s },
                u"b=2,a=1"_s },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            for (const QString& sql : c.change)
                await(db.execute(sql));
            EXPECT_EQ(read(), QStringList { c.expected });
        }
    }

    // --- file permissions ---------------------------------------------------------------------

    TEST_F(DatabaseTest, FolderAndFilesAreReadableByTheOwnerOnly)
    {
        // The folder does not exist yet, so opening the database has to create it as well as the
        // file.
        const QString folder = filePath(u"documents"_s);
        const QString path = folder + u"/node_42.sqlite"_s;
        Database& db = open({ path, Threading::OwnThread, {} });
        await(db.execute(u"CREATE TABLE t (x)"_s));
        EXPECT_EQ(permissions(folder), 0700);
        EXPECT_EQ(permissions(path), 0600);

        // The rollback journal exists while a transaction writes.
        const int journal = await(db.transaction([&](Connection& connection) {
            // The blob spans many pages, and the mode is read inside the transaction because the
            // journal normally disappears at commit. A missing journal would give -1 and fail the
            // check.
            connection.execute(u"INSERT INTO t VALUES (randomblob(100000))"_s);
            return permissions(path + u"-journal"_s);
        }));
        EXPECT_EQ(journal, 0600);

        await(db.execute(u"PRAGMA journal_mode = WAL"_s));
        await(db.execute(u"INSERT INTO t VALUES (1)"_s));
        // Both companions exist here because the database is still open.
        EXPECT_EQ(permissions(path + u"-wal"_s), 0600);
        EXPECT_EQ(permissions(path + u"-shm"_s), 0600);
    }

    TEST_F(DatabaseTest, ExistingFileLosesGroupAndOtherPermissions)
    {
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // Sets the mode explicitly, so the starting point does not depend on the umask of the test
        // run.
        ASSERT_EQ(::chmod(QFile::encodeName(filePath()).constData(), 0644), 0);
        Database& db = open({ filePath(), Threading::OwnThread, {} });
        await(db.execute(u"SELECT 1"_s));
        EXPECT_EQ(permissions(filePath()), 0600);
    }

    // --- change announcements -----------------------------------------------------------------

    using Changes = QList<QSet<QString>>;

    // The expected value is a list with one set per announcement, in order. Two tables in one set
    // mean one commit, and two sets mean two commits; an empty list means silence.
    struct ChangeCase {
        const char* name;
        QStringList setup;
        QStringList statements; // each on its own; failures are expected in some cases
        Changes expected;
    };

    class DatabaseChangeTest : public test::DatabaseFixture { };

    TEST_F(DatabaseChangeTest, EachCommittedStatementAnnouncesExactlyTheTablesItChanged)
    {
        const QString threeSettings
            = u"INSERT INTO app_settings (key, value) VALUES ('a', '1'), ('b', '2'), ('c', '3')"_s;
        // Several cases cover changes that SQLite's update hook does not report: a truncating
        // delete, a table without row id, rows removed by REPLACE, and schema changes. In "failed
        // statement" the first row is valid but the second repeats 'a', so the whole statement is
        // undone and nothing is announced.
        const ChangeCase cases[] = {
            { "insert", {}, { u"INSERT INTO app_settings (key, value) VALUES ('a', '1')"_s },
                { { u"app_settings"_s } } },
            { "update that matches nothing", {}, { u"UPDATE nodes SET snr = 1 WHERE num = 5"_s },
                {} },
            { "query", { threeSettings }, { u"SELECT * FROM app_settings"_s }, {} },
            { "delete without where (truncate optimisation)", { threeSettings },
                { u"DELETE FROM app_settings"_s }, { { u"app_settings"_s } } },
            { "delete without where on an empty table", {}, { u"DELETE FROM app_settings"_s }, {} },
            { "table without row id",
                { u"CREATE TABLE plain (k TEXT PRIMARY KEY, v) WITHOUT ROWID"_s },
                { u"INSERT INTO plain VALUES ('k', 1)"_s }, { { u"plain"_s } } },
            { "insert or replace over a row", { threeSettings },
                { u"INSERT OR REPLACE INTO app_settings (key, value) VALUES ('a', '9')"_s },
                { { u"app_settings"_s } } },
            { "upsert", { threeSettings },
                { u"INSERT INTO app_settings (key, value) VALUES ('a', '9') "
                  "ON CONFLICT (key) DO UPDATE SET value = excluded.value"_s },
                { { u"app_settings"_s } } },
            { "drop table", {}, { u"DROP TABLE positions"_s }, { { u"positions"_s } } },
            { "alter table", {}, { u"ALTER TABLE app_settings ADD COLUMN extra TEXT NULL"_s },
                { { u"app_settings"_s } } },
            { "failed statement", { threeSettings },
                { u"INSERT INTO app_settings (key, value) VALUES ('x', '1'), ('a', '2')"_s }, {} },
            { "statements of a raw transaction", {},
                { u"BEGIN"_s, u"INSERT INTO nodes (num) VALUES (1)"_s,
                    u"INSERT INTO nodes (num) VALUES (2)"_s,
                    u"INSERT INTO channels (\"index\") VALUES (0)"_s, u"COMMIT"_s },
                { { u"nodes"_s, u"channels"_s } } },
            { "raw transaction rolled back", {},
                { u"BEGIN"_s, u"INSERT INTO nodes (num) VALUES (1)"_s, u"ROLLBACK"_s }, {} },
        };
        for (const ChangeCase& c : cases) {
            SCOPED_TRACE(c.name);
            // The old database has to be closed before its file is removed; the new one then
            // starts with an empty schema, and no case sees another's rows.
            m_db.reset();
            QFile::remove(filePath());
            Database& db = openWithSchema();
            for (const QString& sql : c.setup)
                await(db.execute(sql));
            // Throws away the announcements of the setup, so that only those of the tested
            // statements remain.
            settle();
            for (const QString& sql : c.statements) {
                try {
                    // Each statement is a job of its own, so in the raw transaction cases the
                    // connection stays inside the transaction from one job to the next. An
                    // unexpected failure is not reported here but shows up as a missing
                    // announcement.
                    await(db.execute(sql));
                } catch (const DatabaseError&) {
                }
            }
            EXPECT_EQ(settle(), c.expected);
        }
    }

    TEST_F(DatabaseChangeTest, TransactionAnnouncesEachTableOnceWhenItCommits)
    {
        Database& db = openWithSchema();
        settle();
        await(db.transaction([](Connection& connection) {
            connection.insert(NodesTable(), NodesCompanion { .num = 1 });
            connection.insert(NodesTable(), NodesCompanion { .num = 2 });
            connection.update(NodesTable(), NodesCompanion { .isFavorite = true },
                SqlExpression::equal(
                    SqlExpression::column(NodesTable::num), SqlExpression::value(SqlValue(1))));
            connection.insert(MessagesTable(),
                MessagesCompanion::insert(1, 2, 3, u"hi"_s, QDateTime::currentDateTime()));
            connection.execute(u"SELECT * FROM channels"_s);
            // The announcement waits for the commit.
            EXPECT_EQ(connection.transactionDepth(), 1);
        }));
        // Three writes to nodes collapse into one entry, and channels is absent because it was
        // only read. Both tables arrive in a single set, since there was a single commit.
        EXPECT_EQ(settle(), (Changes { { u"nodes"_s, u"messages"_s } }));
    }

    TEST_F(DatabaseChangeTest, RolledBackTransactionAnnouncesNothing)
    {
        Database& db = openWithSchema();
        settle();
        EXPECT_THROW(await(db.transaction([](Connection& connection) {
            connection.insert(NodesTable(), NodesCompanion { .num = 1 });
            connection.execute(u"DELETE FROM channels"_s);
            throw std::runtime_error("give up");
        })),
            std::runtime_error);
        EXPECT_EQ(settle(), Changes {});
        EXPECT_EQ(await(db.run([](Connection& connection) {
            return connection.selectValue(u"SELECT count(*) FROM nodes"_s)->integer();
        })),
            0);
    }

    TEST_F(DatabaseChangeTest, RolledBackSavepointDropsOnlyItsOwnTables)
    {
        Database& db = openWithSchema();
        settle();
        await(db.transaction([](Connection& connection) {
            connection.insert(NodesTable(), NodesCompanion { .num = 1 });
            try {
                // A transaction inside another is a savepoint. Its failure undoes the setting and
                // node 2, and because the exception is caught within the outer body, the outer
                // transaction goes on.
                connection.transaction([&] {
                    connection.insert(
                        AppSettingsTable(), AppSettingsCompanion::insert(u"k"_s, u"v"_s));
                    connection.insert(NodesTable(), NodesCompanion { .num = 2 });
                    throw std::runtime_error("inner fails");
                });
            } catch (const std::runtime_error&) {
            }
            connection.transaction([&] { connection.execute(u"DELETE FROM channels WHERE 1"_s); });
            connection.transaction(
                [&] { connection.insert(ChannelsTable(), ChannelsCompanion { .index = 0 }); });
        }));
        // The table nodes stays in the set because of node 1, written outside the failed
        // savepoint; app_settings was touched only inside it and drops out. The channels entry
        // comes from the later insert, as the delete before it found no rows.
        EXPECT_EQ(settle(), (Changes { { u"nodes"_s, u"channels"_s } }));
        // Listing the numbers shows which rows survived: node 2, if kept, would give two numbers
        // instead of "1".
        EXPECT_EQ(await(db.run([](Connection& connection) {
            return connection.selectValue(u"SELECT group_concat(num) FROM nodes"_s)->text();
        })),
            u"1"_s);
    }

    // SQLite rolls a whole transaction back by itself on some failures (disk full, I/O error,
    // an OR ROLLBACK conflict). A body that catches such a failure and goes on must not write
    // outside any transaction: the transaction is lost as a whole and reports the first error.
    TEST_F(DatabaseChangeTest, TransactionEndedBySqliteFailsAsAWholeWithItsError)
    {
        struct Case {
            const char* name;
            QString failing;
            bool inSavepoint;
            int code;
        };
        // Each page holds 4 KiB; the blob needs far more pages than the file may add.
        const QString bigBlob = u"INSERT INTO config_blobs (key, data, updated) "
                                "VALUES ('big', zeroblob(200000), '2025-05-01T00:00:00.000Z')"_s;
        // The codes are primary ones, matched with code() and not extendedCode(). The conflict
        // case collides with node 1, which the transaction body inserts first.
        const Case cases[] = {
            { "disk full in a savepoint", bigBlob, true, SQLITE_FULL },
            { "disk full in the transaction", bigBlob, false, SQLITE_FULL },
            { "OR ROLLBACK conflict in a savepoint",
                u"INSERT OR ROLLBACK INTO nodes (num) VALUES (1)"_s, true, SQLITE_CONSTRAINT },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            m_db.reset();
            QFile::remove(filePath());
            Database& db = openWithSchema();
            await(db.run([](Connection& connection) {
                // The limit applies to this connection, so it has to be set through the database
                // under test. The two spare pages leave room for small writes, including the
                // marker table that settle() creates.
                const qint64 pages = connection.selectValue(u"PRAGMA page_count"_s)->integer();
                connection.execute(u"PRAGMA max_page_count = "_s + QString::number(pages + 2));
            }));
            settle();

            struct Seen {
                int failure = 0; // the code of the failure the body caught
                int laterWrite = 0; // the codes of what the body tried afterwards
                int nestedBegin = 0;
                int inlineJob = 0;
            };
            // Filled on the database's thread and read by the test only after the transaction's
            // future has finished.
            auto seen = std::make_shared<Seen>();
            // Turns a step into its primary error code, with 0 for success, so the body can go on
            // after a failure and the test can compare the codes later.
            auto codeOf = [](const std::function<void()>& step) {
                try {
                    step();
                } catch (const DatabaseError& e) {
                    return e.code();
                }
                return 0;
            };
            QFuture<void> outcome = db.transaction([&db, c, seen, codeOf](Connection& connection) {
                connection.insert(NodesTable(), NodesCompanion { .num = 1 });
                seen->failure = codeOf([&] {
                    if (c.inSavepoint)
                        connection.transaction([&] { connection.execute(c.failing); });
                    else
                        connection.execute(c.failing);
                });
                // After SQLite's own rollback the connection is back in autocommit mode, where
                // this insert would be stored by itself. It has to be refused with the original
                // error instead.
                seen->laterWrite
                    = codeOf([&] { connection.insert(NodesTable(), NodesCompanion { .num = 2 }); });
                // A savepoint opened outside a transaction starts a new one in SQLite, so a nested
                // transaction must be refused too, or node 3 would be committed.
                seen->nestedBegin = codeOf([&] {
                    connection.transaction(
                        [&] { connection.insert(NodesTable(), NodesCompanion { .num = 3 }); });
                });
                // A job issued from inside a job runs at once on the same connection, so this
                // route to a write has to be closed as well.
                seen->inlineJob
                    = codeOf([&] { await(db.execute(u"INSERT INTO nodes (num) VALUES (4)"_s)); });
                // The body carries on as if all went well; the commit must not.
            });
            // Stays 0 if the transaction claims success, which then fails the comparison with the
            // expected code.
            int reported = 0;
            try {
                await(outcome);
            } catch (const DatabaseError& e) {
                reported = e.code();
            }
            EXPECT_EQ(seen->failure, c.code);
            EXPECT_EQ(seen->laterWrite, c.code);
            EXPECT_EQ(seen->nestedBegin, c.code);
            EXPECT_EQ(seen->inlineJob, c.code);
            EXPECT_EQ(reported, c.code);
            EXPECT_EQ(settle(), Changes {});
            // No node is left: SQLite rolled back node 1, and nodes 2, 3 and 4 were refused.
            EXPECT_EQ(await(db.run([](Connection& connection) {
                return connection.selectValue(u"SELECT count(*) FROM nodes"_s)->integer();
            })),
                0);

            // The connection is whole again afterwards.
            await(db.transaction([](Connection& connection) {
                // A nesting level left over from the lost transaction would make this 2, and the
                // insert would then not be committed by this transaction.
                EXPECT_EQ(connection.transactionDepth(), 1);
                connection.insert(NodesTable(), NodesCompanion { .num = 5 });
            }));
            EXPECT_EQ(settle(), (Changes { { u"nodes"_s } }));
        }
    }

    TEST_F(DatabaseChangeTest, BatchChecksEveryRowFirstAndAnnouncesOnce)
    {
        Database& db = openWithSchema();
        settle();

        Batch good;
        good.insert(NodesTable(), NodesCompanion { .num = 7 });
        good.insert(NeighborsTable(),
            NeighborsCompanion {
                .nodeNum = 7, .neighborNum = 8, .snr = 4.5, .time = QDateTime::currentDateTime() });
        // Matches no row, since the only neighbour stored has number 8; neighbors is in the
        // announcement because of the insert.
        good.deleteWhere(NeighborsTable(),
            SqlExpression::equal(SqlExpression::column(NeighborsTable::neighborNum),
                SqlExpression::value(SqlValue(9))));
        await(db.batch(good));
        EXPECT_EQ(settle(), (Changes { { u"nodes"_s, u"neighbors"_s } }));

        Batch bad;
        bad.insert(NodesTable(), NodesCompanion { .num = 9 });
        // Leaves out snr and time, which the good batch sets, so this row fails validation. The
        // valid node 9 ahead of it must not be stored either, and the count below stays at 1 for
        // node 7.
        bad.insert(NeighborsTable(), NeighborsCompanion { .nodeNum = 9, .neighborNum = 8 });
        EXPECT_THROW(await(db.batch(bad)), RowValidationError);
        EXPECT_EQ(settle(), Changes {});
        EXPECT_EQ(await(db.run([](Connection& connection) {
            return connection.selectValue(u"SELECT count(*) FROM nodes"_s)->integer();
        })),
            1);
    }

    TEST_F(DatabaseChangeTest, WritesFromInsideARunningQueryAreAnnouncedAsTheyCommit)
    {
        Database& db = openWithSchema();
        await(db.execute(u"INSERT INTO nodes (num) VALUES (1), (2)"_s));
        settle();
        await(db.run([](Connection& connection) {
            // The callback writes through the connection that is still stepping through the query.
            // The two rows give two different keys, so the inserts do not collide.
            connection.query(u"SELECT num FROM nodes"_s, {}, [&](const ResultRow& row) {
                connection.execute(u"INSERT INTO app_settings (key, value) VALUES (?, '')"_s,
                    { row.value(0).integer() });
            });
        }));
        // Each write commits on its own, the query still running.
        EXPECT_EQ(settle(), (Changes { { u"app_settings"_s }, { u"app_settings"_s } }));
    }

    TEST_F(DatabaseChangeTest, DeclaredTablesJoinTheAnnouncement)
    {
        Database& db = openWithSchema();
        settle();
        // Nothing is written here, yet the table is announced: marking it outside a transaction is
        // enough to produce an announcement of its own.
        await(db.run([](Connection& connection) { connection.markChanged(u"nodes"_s); }));
        await(db.transaction([](Connection& connection) {
            connection.execute(insertSetting, { u"a"_s, u"1"_s });
            // Inside a transaction the marked table waits for the commit and joins the set of
            // tables that were really written.
            connection.markChanged(u"messages"_s);
        }));
        EXPECT_EQ(settle(), (Changes { { u"nodes"_s }, { u"app_settings"_s, u"messages"_s } }));
    }

} // namespace
} // namespace korvane
