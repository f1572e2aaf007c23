/*
 * Exercises the application database and the per-node databases beside it on SQLite files in a
 * temporary directory: threads, settings and their forwarding, live queries, channels, hidden
 * channels and node resets. The fixture gives its tests a freshly opened application database, and
 * tests that need a node database open one on top of it with forNode. Writes return futures and
 * are awaited before their effect is checked, while live queries are read through waitForResult,
 * with a predicate where an older result could still be showing. Raw SQL through rows shows what
 * one file itself holds, past the forwarding. Time comes from a virtual clock, so stored
 * timestamps can be compared exactly.
 */
#include "database_fixture.h"
#include "live_query_waits.h"
#include "schema_fixtures.h"

#include "core/async/virtual_clock.h"
#include "core/proto/message_codec.h"
#include "data/database/app_database.h"
#include "data/database/sqlite_temp_directory.h"

#include "meshtastic/channel.pb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::await;
    using test::column;
    using test::waitForResult;

    // The recipient that makes a message a channel one here; a node number such as 77 makes a
    // direct one. It is the largest unsigned 32-bit number, so a signed 32-bit type would not hold
    // it.
    const qint64 broadcast = 4294967295;

    class AppDatabaseTest : public ::testing::Test {
    protected:
        // A write to one node, and whether a query of the nodes announces a new result after it.
        struct NodeWrite {
            const char* name;
            qint64 num;
            // Only the columns set here are written: after the "on the radio" write node 9 still
            // has the name it was inserted with.
            NodesCompanion change;
            // True when the write changes a column the query reads or the set of rows it returns;
            // false when it merely makes the query run again.
            bool announced;
        };

        // Makes the write; the query runs again, and `announced` (its count of announcements)
        // grows by one only when the write's case says so.
        void expectRunAfterWrite(LiveQueryHandle& query, const int& announced, const NodeWrite& c)
        {
            SCOPED_TRACE(c.name);
            const int runs = query.runCount();
            // A copy, unlike the reference `announced`, which the caller's resultChanged handler
            // goes on raising. The difference taken at the end therefore belongs to this write
            // alone, whatever the first result or earlier writes added.
            const int before = announced;
            await(m_app->database().update(NodesTable(), c.change,
                SqlExpression::equal(
                    SqlExpression::column(NodesTable::num), SqlExpression::value(c.num))));
            // Has to come before both checks: that nothing was announced can be judged only once
            // the query has run again. The run count must grow even for a silent write, which
            // tells a change that was looked at and found unimportant from one that never reached
            // the query.
            test::settle(m_app->database(), query);
            EXPECT_GT(query.runCount(), runs);
            EXPECT_EQ(announced - before, c.announced ? 1 : 0);
        }

        void SetUp() override
        {
            // A failed ASSERT in SetUp also keeps the test body from running, so no test goes on
            // with m_app still null.
            ASSERT_TRUE(m_dir.isValid());
            m_app = AppDatabase::openApp(m_dir.path(), m_clock);
        }

        // Runs raw SQL on a database's own connection (no forwarding) and returns the first
        // column of each row as text.
        static QStringList rows(AppDatabase& db, const QString& sql)
        {
            // Just column 0 is read, so checks of several columns join them with `||` in the SQL.
            // Joining a NULL that way makes the whole text NULL, which is why nullable columns go
            // through quote() first. Reals and blobs would fall through to text(), so the queries
            // here stay with integers, texts and NULL.
            return await(db.database().select(sql, {}, [](const ResultRow& row) {
                const SqlValue value = row.value(0);
                return value.isNull()                         ? u"NULL"_s
                    : value.type() == SqlValue::Type::Integer ? QString::number(value.integer())
                                                              : value.text();
            }));
        }

        static void insertNode(AppDatabase& db, NodesCompanion node)
        {
            await(db.database().insert(NodesTable(), std::move(node)));
        }

        // Node 7 on the radio, named, with `key`, heard at `heard` with its battery at 90 %.
        static void insertNode7(AppDatabase& db, const QByteArray& key, const QDateTime& heard)
        {
            insertNode(db,
                { .num = 7,
                    .longName = u"Семь"_s,
                    .shortName = u"СМ"_s,
                    .publicKey = key,
                    .lastHeard = heard,
                    .batteryLevel = std::optional<qint64>(90),
                    .onRadio = true });
        }

        static void insertMessage(AppDatabase& db, qint64 packetId, const QString& key, qint64 to,
            bool heardOnRadio, bool outgoing)
        {
            // The time is 12:00 plus packetId seconds, so packet 2 is stamped 12:00:02 and the
            // rows of a test differ in time. With heardOnRadio and isOutgoing both false the row
            // is a mirror-only one, the kind hideChannel deletes.
            await(db.database().insert(MessagesTable(),
                MessagesCompanion::insert(packetId, 42, to, u"текст"_s,
                    QDateTime(QDate(2025, 5, 1), QTime(12, 0), Qt::UTC).addSecs(packetId),
                    { .channelKey = key, .isOutgoing = outgoing, .heardOnRadio = heardOnRadio })));
        }

        // Members are destroyed in reverse order of declaration: the database goes first, then the
        // clock it was opened with, then the directory holding its files. Keep m_app last.
        QTemporaryDir m_dir;
        // Stands still until a test advances it. The 250 milliseconds are there to be found again
        // in stored times, so a lost fraction of a second would show.
        VirtualClock m_clock { QDateTime(QDate(2025, 5, 1), QTime(11, 5, 9, 250), Qt::UTC) };
        std::unique_ptr<AppDatabase> m_app;
    };

    // Fixed in UTC so that expected texts do not depend on the zone the tests run in: at(9) is
    // stored as '2025-05-01T09:00:00.000Z'.
    QDateTime at(int hour) { return QDateTime(QDate(2025, 5, 1), QTime(hour, 0), Qt::UTC); }

    // --- files, threads and the temporary folder

    TEST_F(AppDatabaseTest, NamedFilesLiveInTheDirectory)
    {
        EXPECT_EQ(AppDatabase::nodeDbName(0), u"node_0"_s);
        EXPECT_EQ(AppDatabase::nodeDbName(42), u"node_42"_s);
        // Node numbers use the whole unsigned 32-bit range; passed through a signed type, this one
        // would come out as -1. The name carries no suffix, and the path adds ".sqlite" to it.
        EXPECT_EQ(AppDatabase::nodeDbName(4294967295u), u"node_4294967295"_s);
        EXPECT_EQ(m_app->path(), m_dir.filePath(u"meshtastic.sqlite"_s));
        auto node = AppDatabase::forNode(42, *m_app);
        EXPECT_EQ(node->path(), m_dir.filePath(u"node_42.sqlite"_s));
        EXPECT_EQ(node->appDb(), m_app.get());
        EXPECT_EQ(m_app->appDb(), nullptr);

        // Opened lazily, at the first statement, and migrated then.
        EXPECT_FALSE(QFile::exists(node->path()));
        // Serves here merely as a first statement: it finds no nodes to fill, but makes the file
        // come into being and brings its schema up to date.
        await(node->fillFirstHeard());
        // The number is written out, so a new schema version has to be entered here as well.
        EXPECT_EQ(test::storedVersion(node->path()), 13);
    }

    // The threads of this process that run a database (they name themselves "korvane-sqlite").
    int sqliteThreads()
    {
        int count = 0;
        // Linux lists the threads of a process as directories here, each with its name in `comm`.
        // The kernel keeps at most 15 characters of a name; "korvane-sqlite" has 14 and so can be
        // compared whole.
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            // A thread may end between the listing and this read. The open then fails, the name
            // stays empty and the thread is not counted.
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            count += name == "korvane-sqlite";
        }
        return count;
    }

    TEST_F(AppDatabaseTest, EachDatabaseRunsOnAThreadOfItsOwnUntilClosed)
    {
        // Once a statement has finished, the application database's thread is certain to run, so
        // it is already part of the count taken next.
        await(m_app->fillFirstHeard());
        const int before = sqliteThreads();
        // At least one, not exactly one: threads left over from elsewhere in the process do no
        // harm, since what follows compares against this count.
        EXPECT_GE(before, 1);
        auto node = AppDatabase::forNode(7, *m_app);
        // Polled because a thread takes its name only once it runs. No statement has been sent to
        // the node database yet, so creating it is enough to start its thread, although its file
        // waits for the first statement.
        EXPECT_TRUE(test::waitUntil([&] { return sqliteThreads() == before + 1; }));

        // The job runs on the database's own thread and reports that thread's id, while the
        // calling thread blocks in await.
        auto threadOf = [](AppDatabase& db) {
            return await(db.database().run([](Connection&) { return std::this_thread::get_id(); }));
        };
        const std::thread::id app = threadOf(*m_app);
        const std::thread::id own = threadOf(*node);
        EXPECT_NE(app, own);
        EXPECT_NE(app, std::this_thread::get_id());
        EXPECT_NE(own, std::this_thread::get_id());
        // Asked a second time, since a pool that lends out any free thread could also have passed
        // the checks above.
        EXPECT_EQ(threadOf(*node), own);

        // Closing ends the thread, though not necessarily by the moment the future finishes, hence
        // the polling. A closed database does not open again by itself: the next call ends in a
        // DatabaseError.
        await(node->close());
        EXPECT_TRUE(test::waitUntil([&] { return sqliteThreads() == before; }));
        EXPECT_THROW(await(node->fillFirstHeard()), DatabaseError);
    }

    TEST_F(AppDatabaseTest, SqliteTemporaryFilesGoToAPrivateFolder)
    {
        const QString folder = SqliteTempDirectory::current();
        ASSERT_FALSE(folder.isEmpty());
        // Asks SQLite itself, so this shows that the folder reached the library and is not merely
        // remembered by SqliteTempDirectory.
        EXPECT_EQ(rows(*m_app, u"PRAGMA temp_store_directory"_s), QStringList { folder });
        struct stat status { };
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        // The mask drops the file type and leaves the nine permission bits, which must be exactly
        // read, write and search for the owner and nothing for group or others.
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        EXPECT_EQ(status.st_uid, ::geteuid());
        // Set once: a later request changes nothing.
        EXPECT_EQ(SqliteTempDirectory::ensure(m_dir.filePath(u"elsewhere"_s)), folder);
    }

    TEST_F(AppDatabaseTest, PrivateFolderIsNeverAnotherOnesOrOpenToOthers)
    {
        const QString open = m_dir.filePath(u"open"_s);
        ASSERT_TRUE(QDir().mkdir(open));
        // chmod sets these bits exactly, while the mode a plain mkdir gives depends on the umask
        // of the process.
        ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
        const QString target = m_dir.filePath(u"target"_s);
        ASSERT_TRUE(QDir().mkdir(target));
        const QString link = m_dir.filePath(u"link"_s);
        ASSERT_TRUE(QFile::link(target, link));
        const QString file = m_dir.filePath(u"file"_s);
        QFile(file).open(QIODevice::WriteOnly);

        struct Case {
            const char* name;
            QString folder;
            // True when the folder asked for is used itself: created along with its parents if
            // missing, or tightened from 0755 to 0700. False when a link or a file already has the
            // name, and a folder with another name is chosen instead.
            bool keepsName;
        };
        const Case cases[] = {
            { "missing", m_dir.filePath(u"new/deeper"_s), true },
            { "open to others", open, true },
            { "a link", link, false },
            { "a file", file, false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QString chosen = SqliteTempDirectory::preparePrivateFolder(c.folder);
            ASSERT_FALSE(chosen.isEmpty());
            EXPECT_EQ(chosen == c.folder, c.keepsName) << chosen.toStdString();
            struct stat status { };
            // lstat does not follow links, so a chosen path that was itself a link would fail the
            // directory check; stat would look through it and pass.
            ASSERT_EQ(::lstat(QFile::encodeName(chosen).constData(), &status), 0);
            EXPECT_TRUE(S_ISDIR(status.st_mode));
            EXPECT_EQ(status.st_mode & 0777, 0700u);
        }
        // The folder a link pointed at was left alone.
        struct stat status { };
        // With the usual umask of 022 mkdir left this folder at 0755, so finding 0700 here would
        // mean that its mode was changed through the link.
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &status), 0);
        EXPECT_NE(status.st_mode & 0777, 0700u);
    }

    // --- settings and forwarding

    TEST_F(AppDatabaseTest, SettingsReadWriteAndWatch)
    {
        EXPECT_EQ(await(m_app->getSetting(u"missing"_s)), std::nullopt);
        auto watched = m_app->watchSetting(u"connection.autoConnect"_s);
        auto all = m_app->watchSettings();
        // Both queries deliver a first, empty result before anything is written, so what is
        // awaited below must arrive as an update of a running query.
        EXPECT_EQ(waitForResult(*watched), std::nullopt);
        EXPECT_TRUE(waitForResult(*all).isEmpty());

        await(m_app->setSetting(u"connection.autoConnect"_s, u"false"_s));
        await(m_app->setSetting(u"map.style"_s, u"темная"_s));
        await(m_app->setSetting(u"connection.autoConnect"_s, u"true"_s));
        EXPECT_EQ(await(m_app->getSetting(u"connection.autoConnect"_s)), u"true"_s);
        // The predicate skips results that are merely on the way: after three writes the query may
        // still show nothing or "false".
        EXPECT_EQ(waitForResult<std::optional<QString>>(
                      *watched, [](const auto& value) { return value == u"true"_s; }),
            u"true"_s);
        const QMap<QString, QString> expected { { u"connection.autoConnect"_s, u"true"_s },
            { u"map.style"_s, u"темная"_s } };
        const QMap<QString, QString> settings = waitForResult<QMap<QString, QString>>(
            *all, [](const auto& map) { return map.size() == 2; });
        EXPECT_EQ(settings, expected);

        // A deleted row reads as none again.
        await(m_app->database().execute(
            u"DELETE FROM app_settings WHERE key = ?"_s, { u"connection.autoConnect"_s }));
        // Raw SQL run through execute wakes the live query too, without setSetting having any part
        // in it.
        EXPECT_EQ(waitForResult<std::optional<QString>>(
                      *watched, [](const auto& value) { return !value.has_value(); }),
            std::nullopt);
    }

    TEST_F(AppDatabaseTest, NodeDatabaseForwardsSettingsAndRecentConnections)
    {
        auto node = AppDatabase::forNode(123, *m_app);
        // A node file made by the one-time split carries a stale copy of the settings.
        await(node->database().execute(
            u"INSERT INTO app_settings (key, value) VALUES ('chat.sound', 'stale')"_s));
        // The same key now reads "stale" in the node's file and "fresh" in the application's, so
        // the value a read returns tells which of the two was asked.
        await(m_app->setSetting(u"chat.sound"_s, u"fresh"_s));

        auto watched = node->watchSetting(u"chat.sound"_s);
        auto all = node->watchSettings();
        auto recent = node->watchRecent();
        EXPECT_EQ(waitForResult(*watched), u"fresh"_s);

        struct Step {
            const char* name;
            std::function<void()> run;
        };
        // The order counts: getSetting must see "fresh" before setSetting replaces it, and
        // forgetRecent needs the row stored just before it. Two rows remembered and one forgotten
        // leave the tcp row alone, which the checks after the loop rely on.
        const Step steps[] = {
            { "getSetting",
                [&] { EXPECT_EQ(await(node->getSetting(u"chat.sound"_s)), u"fresh"_s); } },
            { "setSetting", [&] { await(node->setSetting(u"chat.sound"_s, u"newer"_s)); } },
            { "touchRecent",
                [&] { await(node->touchRecent(u"tcp"_s, u"10.0.0.5:4403"_s, u"Дом"_s, 123)); } },
            { "touchRecent again",
                [&] { await(node->touchRecent(u"ble"_s, u"AA:BB"_s, u"Поход"_s, 123)); } },
            { "forgetRecent",
                [&] { EXPECT_EQ(await(node->forgetRecent(u"ble"_s, u"AA:BB"_s)), 1); } },
        };
        // The steps are stored as functions so that their calls start here, one after the other
        // and under their own trace, not while the table is being built.
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.run();
        }

        // Everything landed in the application database; the node file's own tables kept what
        // they held.
        EXPECT_EQ(await(m_app->getSetting(u"chat.sound"_s)), u"newer"_s);
        EXPECT_EQ(rows(*m_app, u"SELECT address FROM recent_connections"_s),
            QStringList { u"10.0.0.5:4403"_s });
        EXPECT_EQ(rows(*node, u"SELECT key || '=' || value FROM app_settings"_s),
            QStringList { u"chat.sound=stale"_s });
        EXPECT_EQ(
            rows(*node, u"SELECT count(*) FROM recent_connections"_s), QStringList { u"0"_s });

        // The node database's live settings follow the application database.
        EXPECT_EQ(waitForResult<std::optional<QString>>(
                      *watched, [](const auto& value) { return value == u"newer"_s; }),
            u"newer"_s);
        const QMap<QString, QString> settings = waitForResult<QMap<QString, QString>>(
            *all, [](const auto& map) { return map.value(u"chat.sound"_s) == u"newer"_s; });
        EXPECT_EQ(settings.size(), 1);
        EXPECT_EQ(waitForResult<QList<RecentConnection>>(
                      *recent, [](const auto& list) { return list.size() == 1; })
                      .first()
                      .name(),
            u"Дом"_s);

        // Without its application database a node database refuses rather than reading its
        // stale copy.
        m_app.reset();
        EXPECT_THROW(await(node->getSetting(u"chat.sound"_s)), DatabaseError);
    }

    // A chat's read mark stays with the texts it counts: each database keeps its own, in its
    // own settings table, and a node database neither forwards it nor sees the application
    // database's. A mark only moves forward, as instants compare.
    TEST_F(AppDatabaseTest, ReadMarksStayInTheirOwnDatabaseAndNeverMoveBack)
    {
        auto first = AppDatabase::forNode(1, *m_app);
        auto second = AppDatabase::forNode(2, *m_app);
        const QString key = AppDatabase::channelReadKey(u"longfast"_s);
        const QString direct = AppDatabase::directReadKey(7);
        // Deliberately not a time: if a node database passed its read marks on, this word would
        // turn up in the nullopt check below or in the steps.
        await(m_app->setSetting(key, u"shared"_s));
        auto watched = first->watchReadMark(key);
        EXPECT_EQ(waitForResult(*watched), std::nullopt);

        // Stored as the text of the time with milliseconds, its own offset kept.
        const QDateTime noon = at(12).toOffsetFromUtc(3 * 3600);
        const auto text = [](const QDateTime& time) { return time.toString(Qt::ISODateWithMs); };
        const struct {
            const char* name;
            AppDatabase* db;
            QString key;
            QDateTime mark;
            // What setReadMark must return: whether it wrote the mark. Where it is false,
            // `expected` is the mark that was there before, in its old spelling.
            bool stored;
            QString expected;
        } steps[] = {
            { "a first mark", first.get(), key, noon, true, u"2025-05-01T15:00:00.000+03:00"_s },
            { "another database's own", second.get(), key, at(11), true, text(at(11)) },
            { "another chat's", first.get(), direct, at(10), true, text(at(10)) },
            { "the same instant in another offset", first.get(), key, at(12), false, text(noon) },
            { "an earlier one", first.get(), key, at(11), false, text(noon) },
            { "a millisecond later", first.get(), key, at(12).addMSecs(1), true,
                text(at(12).addMSecs(1)) },
        };
        // The steps build on one another. After the first one the mark of `key` in the first
        // database is noon, so at(12) is refused as no later and at(11) as earlier, and both leave
        // the +03:00 text in place.
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            EXPECT_EQ(await(step.db->setReadMark(step.key, step.mark)), step.stored);
            EXPECT_EQ(await(step.db->readMark(step.key)), step.expected);
        }
        EXPECT_EQ(waitForResult<std::optional<QString>>(*watched,
                      [&](const auto& value) { return value == text(at(12).addMSecs(1)); }),
            text(at(12).addMSecs(1)));
        // Still 11:00, although the same key has meanwhile moved past noon in the first database.
        EXPECT_EQ(await(second->readMark(key)), text(at(11)));
        EXPECT_EQ(await(m_app->readMark(key)), u"shared"_s);
        // The settings of a node database are still the application database's.
        EXPECT_EQ(await(first->getSetting(key)), u"shared"_s);
        EXPECT_EQ(rows(*first, u"SELECT key FROM app_settings ORDER BY key"_s),
            (QStringList { u"chat.read.longfast"_s, u"dm.read.7"_s }));
        EXPECT_EQ(rows(*m_app, u"SELECT key || '=' || value FROM app_settings"_s),
            QStringList { u"chat.read.longfast=shared"_s });

        // A stored text that is no time (the split's copy, another version) gives way.
        await(second->database().execute(
            u"UPDATE app_settings SET value = 'вчера' WHERE key = ?"_s, { key }));
        // 9:00 is earlier than the 11:00 stored before the text was spoiled, so the mark can be
        // accepted only because an unreadable one counts as none.
        EXPECT_TRUE(await(second->setReadMark(key, at(9))));
        EXPECT_EQ(await(second->readMark(key)), text(at(9)));
    }

    TEST(AppDatabaseReadKeyTest, ReadKeysAreTheTwoFormsOnly)
    {
        EXPECT_EQ(AppDatabase::channelReadKey(u"дача"_s), u"chat.read.дача"_s);
        EXPECT_EQ(AppDatabase::directReadKey(4294967295), u"dm.read.4294967295"_s);
        // The prefix decides, with its closing dot and its exact case: "chat.read." with nothing
        // behind it counts, while "chat.readlongfast" and "Chat.read.longfast" do not.
        const struct {
            QString key;
            bool read;
        } cases[] = {
            { u"chat.read.longfast"_s, true },
            { u"chat.read."_s, true },
            { u"dm.read.42"_s, true },
            { u"chat.readlongfast"_s, false },
            { u"Chat.read.longfast"_s, false },
            { u"chat.hiddenChannels"_s, false },
            { u"db.nodes"_s, false },
            { u"node.note.42"_s, false },
            { u""_s, false },
        };
        for (const auto& c : cases)
            EXPECT_EQ(AppDatabase::isReadKey(c.key), c.read) << c.key.toStdString();
    }

    TEST_F(AppDatabaseTest, TouchRecentUpdatesTheRememberedRow)
    {
        await(m_app->touchRecent(u"tcp"_s, u"host:4403"_s, u"Старое имя"_s, 99));
        m_clock.advance(std::chrono::minutes(5));
        // Same kind and address as the first call, so that row is overwritten: the name changes,
        // and the empty node number replaces 99 with NULL rather than keeping it. The next call
        // shares just the address and gets a row of its own, so kind and address together identify
        // a connection.
        await(m_app->touchRecent(u"tcp"_s, u"host:4403"_s, u"Новое имя"_s, std::nullopt));
        await(m_app->touchRecent(u"serial"_s, u"host:4403"_s, u"Другой вид"_s, 5));

        // Local time with its offset (the tests run in Moscow time, +03:00).
        EXPECT_EQ(rows(*m_app,
                      u"SELECT kind || '|' || name || '|' || quote(node_num) || '|' || last_used "
                      u"FROM recent_connections ORDER BY kind"_s),
            (QStringList { u"serial|Другой вид|5|2025-05-01T14:10:09.250 +03:00"_s,
                u"tcp|Новое имя|NULL|2025-05-01T14:10:09.250 +03:00"_s }));
    }

    TEST_F(AppDatabaseTest, WatchRecentDeliversTheNewestFirstUpToItsLimit)
    {
        auto latest = m_app->watchRecent(1);
        auto five = m_app->watchRecent();
        EXPECT_TRUE(waitForResult(*latest).isEmpty());
        for (int i = 0; i < 7; ++i) {
            // Gives each row a time of its own; with equal times "newest first" would not settle
            // their order.
            m_clock.advance(std::chrono::seconds(1));
            await(m_app->touchRecent(u"tcp"_s, u"host%1"_s.arg(i), {}, std::nullopt));
        }
        using Rows = QList<RecentConnection>;
        auto addresses = [](const Rows& list) {
            QStringList result;
            for (const RecentConnection& row : list)
                result.append(row.address());
            return result;
        };
        // value(0) yields a default row when the list is empty, so the predicate can also be run
        // on the first, empty result.
        EXPECT_EQ(addresses(waitForResult<Rows>(*latest,
                      [](const Rows& list) { return list.value(0).address() == u"host6"_s; })),
            QStringList { u"host6"_s });
        // Seven rows exist, and the default limit keeps five of them: host6 down to host2. host1
        // and host0 are cut off.
        EXPECT_EQ(addresses(waitForResult<Rows>(*five,
                      [](const Rows& list) { return list.value(0).address() == u"host6"_s; })),
            (QStringList { u"host6"_s, u"host5"_s, u"host4"_s, u"host3"_s, u"host2"_s }));

        // Touching an older one brings it back to the top.
        m_clock.advance(std::chrono::seconds(1));
        // host0 was the oldest row. Coming first even with a limit of 1 shows that the limit
        // applies after the sorting, not to a fixed set of rows.
        await(m_app->touchRecent(u"tcp"_s, u"host0"_s, {}, std::nullopt));
        EXPECT_EQ(addresses(waitForResult<Rows>(*latest,
                      [](const Rows& list) { return list.value(0).address() == u"host0"_s; })),
            QStringList { u"host0"_s });
    }

    // --- channels

    meshtastic::Channel channel(int index, const char* name, QByteArray psk,
        meshtastic::Channel::Role role = meshtastic::Channel::SECONDARY)
    {
        meshtastic::Channel result;
        result.set_index(index);
        result.set_role(role);
        result.mutable_settings()->set_name(name);
        // Copies the key with its full length, so zero bytes inside it survive; going through a
        // plain C string would cut the key at the first one.
        result.mutable_settings()->set_psk(psk.toStdString());
        return result;
    }

    TEST_F(AppDatabaseTest, UpsertChannelStoresAndReplacesTheRowOfItsIndex)
    {
        auto channels = m_app->watchChannels();
        EXPECT_TRUE(waitForResult(*channels).isEmpty());

        const meshtastic::Channel open = channel(2, "Открытый", {});
        const meshtastic::Channel primary
            = channel(0, "LongFast", QByteArray("\x01", 1), meshtastic::Channel::PRIMARY);
        // Index 2 is stored before index 0, so finding index 0 at the front below shows that the
        // list is sorted by index and not by insertion.
        await(m_app->upsertChannel(open));
        await(m_app->upsertChannel(primary));

        using Rows = QList<MeshChannel>;
        Rows stored
            = waitForResult<Rows>(*channels, [](const Rows& list) { return list.size() == 2; });
        // Has to be an ASSERT: indexing a shorter list would read past its end.
        ASSERT_EQ(stored.size(), 2);
        // The third field is the number of the role: 1 for PRIMARY, 2 for SECONDARY, and 0 for
        // DISABLED further down. The last one holds the channel's settings message in serialized
        // form.
        EXPECT_EQ(stored[0],
            MeshChannel({ 0, u"LongFast"_s, 1, QByteArray("\x01", 1),
                proto::toBuffer(primary.settings()) }));
        // An empty key is stored as NULL.
        EXPECT_EQ(stored[1],
            MeshChannel({ 2, u"Открытый"_s, 2, std::nullopt, proto::toBuffer(open.settings()) }));

        const meshtastic::Channel replaced
            = channel(2, "Закрытый", QByteArray(16, '\x07'), meshtastic::Channel::DISABLED);
        await(m_app->upsertChannel(replaced));
        // The number of rows stays at 2 when one is replaced, so the new name is what tells the
        // updated result from the old one. A DISABLED channel keeps its row; its role is stored
        // like any other.
        stored = waitForResult<Rows>(
            *channels, [](const Rows& list) { return list.value(1).name() == u"Закрытый"_s; });
        ASSERT_EQ(stored.size(), 2);
        EXPECT_EQ(stored[1],
            MeshChannel({ 2, u"Закрытый"_s, 0, QByteArray(16, '\x07'),
                proto::toBuffer(replaced.settings()) }));
    }

    // --- hidden channels

    TEST(AppDatabaseHiddenChannelsTest, ParseReadsTheTextsOfAJsonArrayOnly)
    {
        struct Case {
            const char* name;
            std::optional<QString> text;
            QStringList keys;
        };
        // What is not a well-formed array gives an empty list, not an error. In an array, elements
        // other than texts are skipped and nested ones are not opened, so the mixed row keeps "a"
        // and "c" but not the inner "b". The order of first appearance stays, as with "b","a";
        // sorting is left to the code that stores the list.
        const Case cases[] = {
            { "absent", std::nullopt, {} },
            { "empty text", u""_s, {} },
            { "empty array", u"[]"_s, {} },
            { "texts", uR"(["b","a"])"_s, { u"b"_s, u"a"_s } },
            { "repeats collapse", uR"(["a","b","a"])"_s, { u"a"_s, u"b"_s } },
            { "mixed", uR"(["a",1,true,null,{"x":"y"},["b"],"c",2.5])"_s, { u"a"_s, u"c"_s } },
            { "blanks around", u" [ \"x\" ] "_s, { u"x"_s } },
            { "object", uR"({"a":"b"})"_s, {} },
            { "plain text", uR"("a")"_s, {} },
            { "number", u"5"_s, {} },
            { "malformed", uR"(["a",)"_s, {} },
            { "not json", u"longfast"_s, {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(AppDatabase::parseHiddenChannels(c.text), c.keys);
        }
    }

    TEST_F(AppDatabaseTest, HideChannelStoresTheSortedSetAndDropsMirrorOnlyMessages)
    {
        auto node = AppDatabase::forNode(1, *m_app);
        // Mirror-only rows of the key (a channel and a direct one), rows heard on the radio or
        // sent from here, and a mirror-only row of another key.
        insertMessage(*node, 1, u"шум"_s, broadcast, false, false);
        insertMessage(*node, 2, u"шум"_s, 77, false, false);
        insertMessage(*node, 3, u"шум"_s, broadcast, true, false);
        insertMessage(*node, 4, u"шум"_s, broadcast, false, true);
        insertMessage(*node, 5, u"другой"_s, broadcast, false, false);
        auto hidden = node->watchHiddenChannels();
        EXPECT_TRUE(waitForResult(*hidden).isEmpty());

        // An unreadable stored value counts as empty and is replaced by a valid list.
        await(m_app->setSetting(AppDatabase::hiddenChannelsKey(), u"{broken"_s));
        // Hidden in an unsorted order on purpose. The first letters are U+0448, U+005A and U+0061,
        // so the stored order must be Zeta, alpha, шум; a sort that ignores case would put alpha
        // first.
        await(node->hideChannel(u"шум"_s));
        await(node->hideChannel(u"Zeta"_s));
        await(node->hideChannel(u"alpha"_s));

        // Sorted by UTF-16 code units, compact, in the application database only.
        EXPECT_EQ(await(m_app->getSetting(AppDatabase::hiddenChannelsKey())),
            uR"(["Zeta","alpha","шум"])"_s);
        EXPECT_EQ(rows(*node, u"SELECT count(*) FROM app_settings"_s), QStringList { u"0"_s });
        // Rows 1 and 2 are gone, the direct one too, so the key decides and not the recipient. Row
        // 3 was heard on the radio, row 4 was sent from here and row 5 has another key.
        EXPECT_EQ(rows(*node, u"SELECT packet_id FROM messages ORDER BY packet_id"_s),
            (QStringList { u"3"_s, u"4"_s, u"5"_s }));
        EXPECT_EQ(waitForResult<QStringList>(
                      *hidden, [](const QStringList& keys) { return keys.size() == 3; }),
            (QStringList { u"Zeta"_s, u"alpha"_s, u"шум"_s }));
        EXPECT_EQ(await(node->hiddenChannels()), (QStringList { u"Zeta"_s, u"alpha"_s, u"шум"_s }));

        // Hiding it again keeps the list and still removes new mirror-only rows.
        insertMessage(*node, 6, u"шум"_s, broadcast, false, false);
        await(node->hideChannel(u"шум"_s));
        EXPECT_EQ(await(m_app->getSetting(AppDatabase::hiddenChannelsKey())),
            uR"(["Zeta","alpha","шум"])"_s);
        EXPECT_EQ(rows(*node, u"SELECT count(*) FROM messages WHERE packet_id = 6"_s),
            QStringList { u"0"_s });

        // Unhiding rewrites the list; deleted rows stay deleted; an unknown key changes nothing.
        await(node->unhideChannel(u"шум"_s));
        await(node->unhideChannel(u"никогда"_s));
        EXPECT_EQ(
            await(m_app->getSetting(AppDatabase::hiddenChannelsKey())), uR"(["Zeta","alpha"])"_s);
        // Rows 3, 4 and 5, the same as after the first hide: neither unhiding call touched the
        // messages.
        EXPECT_EQ(rows(*node, u"SELECT count(*) FROM messages"_s), QStringList { u"3"_s });
    }

    // Hiding is one step: whichever write fails (the delete, the store of the key, or the
    // delete's commit after the key was stored), the channel is neither hidden nor short of a
    // message. Both in a node database, whose set lives in the application database, and in the
    // application database itself.
    TEST_F(AppDatabaseTest, AFailedHideChannelChangesNothing)
    {
        enum class Failing { deleting, storing, committing };
        struct Case {
            const char* name;
            // True when the hide is called on the node database, so that the messages are deleted
            // in one file and the key is stored in another; false when both tables are in the same
            // file.
            bool forwarded;
            Failing failing;
        };
        const Case cases[] = {
            { "node database, the delete", true, Failing::deleting },
            { "node database, the store", true, Failing::storing },
            { "node database, the commit", true, Failing::committing },
            { "application database, the delete", false, Failing::deleting },
            { "application database, the store", false, Failing::storing },
            { "application database, the commit", false, Failing::committing },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The node file and the application database are shared by all the cases, so rows left
            // behind by one would upset the counts of the next. The clean-up further down is part
            // of the test.
            auto node = AppDatabase::forNode(2, *m_app);
            AppDatabase& db = c.forwarded ? *node : *m_app;
            insertMessage(db, 1, u"шум"_s, broadcast, false, false);
            // Statements that plant the failure, and those that take it away again.
            AppDatabase& failing = c.failing == Failing::storing ? *m_app : db;
            QStringList plant;
            QStringList clear;
            switch (c.failing) {
            case Failing::deleting:
                plant << u"CREATE TRIGGER refuse BEFORE DELETE ON messages "
                         u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s;
                clear << u"DROP TRIGGER refuse"_s;
                break;
            case Failing::storing:
                plant << u"CREATE TRIGGER refuse BEFORE INSERT ON app_settings "
                         u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s;
                clear << u"DROP TRIGGER refuse"_s;
                break;
            case Failing::committing:
                // A deferred reference to the message: its delete fails only at the commit.
                plant << u"PRAGMA foreign_keys = ON"_s
                      << u"CREATE TABLE pins (message INTEGER REFERENCES messages(id) "
                         u"DEFERRABLE INITIALLY DEFERRED)"_s
                      << u"INSERT INTO pins SELECT id FROM messages"_s;
                clear << u"DROP TABLE pins"_s << u"PRAGMA foreign_keys = OFF"_s;
                break;
            }
            for (const QString& sql : std::as_const(plant))
                await(failing.database().execute(sql));

            EXPECT_THROW(await(db.hideChannel(u"шум"_s)), DatabaseError);
            // Read through the node database in both kinds of case, since it answers from the
            // application database's set.
            EXPECT_EQ(await(node->hiddenChannels()), QStringList());
            EXPECT_EQ(rows(db, u"SELECT count(*) FROM messages"_s), QStringList { u"1"_s });

            for (const QString& sql : std::as_const(clear))
                await(failing.database().execute(sql));
            await(m_app->database().execute(u"DELETE FROM app_settings"_s));
            await(db.database().execute(u"DELETE FROM messages"_s));
            // With the failure gone the same call does both.
            insertMessage(db, 2, u"шум"_s, broadcast, false, false);
            // Made on the same object as the failed call, so a connection left in a half-finished
            // state by that attempt would show here.
            await(db.hideChannel(u"шум"_s));
            EXPECT_EQ(await(node->hiddenChannels()), QStringList { u"шум"_s });
            EXPECT_EQ(rows(db, u"SELECT count(*) FROM messages"_s), QStringList { u"0"_s });
            await(m_app->database().execute(u"DELETE FROM app_settings"_s));
        }
    }

    // A hide that still waits behind other work of the node database when the application
    // database goes (hidden just before quitting) finds that database's layer alive: it stores
    // the key, or, when the application database was closed first, fails and deletes nothing;
    // the layer goes once the job has let go of it.
    TEST_F(AppDatabaseTest, AHideStillWaitingKeepsTheApplicationDatabaseAlive)
    {
        struct Case {
            const char* name;
            bool closedFirst;
            QStringList hidden;
            QString messages;
        };
        const Case cases[] = {
            { "destroyed", false, { u"шум"_s }, u"0"_s },
            { "closed, then destroyed", true, {}, u"1"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto node = AppDatabase::forNode(3, *m_app);
            // Both cases use the same node file, so the message table is emptied before the single
            // row that the final count is about.
            await(node->database().execute(u"DELETE FROM messages"_s));
            insertMessage(*node, 1, u"шум"_s, broadcast, false, false);
            // Holds up the node database's thread: its job blocks on the gate, so the hide sent
            // next stays queued until set_value. This makes "still waiting" certain and not a
            // matter of timing.
            std::promise<void> gate;
            const std::shared_future<void> opened = gate.get_future().share();
            // The future is shared and captured by value, so the job holds a copy of its own; a
            // plain std::future cannot be copied into it.
            QFuture<void> holding = node->database().run([opened](Connection&) { opened.wait(); });
            QFuture<void> hiding = node->hideChannel(u"шум"_s);

            // A QPointer turns null when its object is destroyed and does not keep it alive, so it
            // can watch the layer without affecting how long it lives.
            const QPointer<Database> layer = &m_app->database();
            if (c.closedFirst)
                await(m_app->close());
            m_app.reset();
            // The fixture has let go of the application database and the hide has not run yet, so
            // at this point the queued job is what keeps the layer in existence.
            EXPECT_FALSE(layer.isNull());
            // Must come before the awaits: the held job returns only once the gate opens, and the
            // hide can run only after that job.
            gate.set_value();
            await(holding);
            if (c.closedFirst)
                EXPECT_THROW(await(hiding), DatabaseError);
            else
                EXPECT_NO_THROW(await(hiding));
            EXPECT_EQ(rows(*node, u"SELECT count(*) FROM messages"_s), QStringList { c.messages });
            // Polled, because the job may let go of the layer a moment after its future has
            // finished.
            EXPECT_TRUE(test::waitUntil([&] { return layer.isNull(); }));

            // A newly opened database reads the set back from the file, so the key must really
            // have been written, not just held in memory. It also gives the next case and the
            // tear-down their m_app back.
            m_app = AppDatabase::openApp(m_dir.path(), m_clock);
            EXPECT_EQ(await(m_app->hiddenChannels()), c.hidden);
            await(m_app->database().execute(u"DELETE FROM app_settings"_s));
        }
    }

    // --- nodes and resets

    struct NodeCase {
        qint64 num;
        bool onRadio;
        bool onMirror;
        bool favorite;
        // An hour of the day that at() turns into a UTC time; nullopt stands for a node never
        // heard, whose last heard time stays empty.
        std::optional<int> heardHour;
    };

    NodesCompanion nodeRow(const NodeCase& wanted)
    {
        std::optional<QDateTime> heard;
        if (wanted.heardHour)
            heard = at(*wanted.heardHour);
        return NodesCompanion { .num = wanted.num,
            .longName = u"Нода %1"_s.arg(wanted.num),
            .lastHeard = heard,
            .isFavorite = wanted.favorite,
            .onRadio = wanted.onRadio,
            .onMirror = wanted.onMirror };
    }

    QList<qint64> numbers(const QList<Node>& nodes)
    {
        QList<qint64> result;
        for (const Node& node : nodes)
            result.append(node.num());
        return result;
    }

    TEST_F(AppDatabaseTest, WatchNodesOrdersFavouritesFirstThenByLastHeard)
    {
        const NodeCase nodeCases[] = {
            { 1, true, false, false, 9 },
            { 2, true, false, false, std::nullopt },
            { 3, true, false, true, 8 },
            { 4, false, true, false, 12 },
            { 5, true, true, false, 11 },
            { 6, true, false, true, std::nullopt },
            { 7, false, true, true, 10 },
        };
        for (const NodeCase& wanted : nodeCases)
            insertNode(*m_app, nodeRow(wanted));

        auto radio = m_app->watchNodes(false);
        auto everything = m_app->watchNodes(true);
        // Nodes 4 and 7 are on the mirror only and are missing here. Favourites come first: 3
        // (8:00), then 6 (never heard). The others follow: 5 (11:00), 1 (9:00), 2 (never heard).
        // An empty time thus sorts last in its group, not last overall. With the mirror included,
        // 7 (10:00) leads the favourites and 4 (12:00) the rest.
        EXPECT_EQ(numbers(waitForResult(*radio)), (QList<qint64> { 3, 6, 5, 1, 2 }));
        EXPECT_EQ(numbers(waitForResult(*everything)), (QList<qint64> { 7, 3, 6, 4, 5, 1, 2 }));
        EXPECT_EQ(everything->result().at(0).longName(), u"Нода 7"_s);
    }

    // The names of a few nodes (the chat list's peers). A write to the node table runs the
    // query again, since a table is all the layer knows of a write, but only a change of what it
    // reads is announced: a packet heard from a peer (signal, battery, last heard) is not.
    TEST_F(AppDatabaseTest, WatchNodeNamesInAnnouncesOnlyTheNamesAndKeysOfItsNodes)
    {
        const QByteArray key(32, 'k');
        insertNode(*m_app, { .num = 5, .longName = u"Пять"_s, .onRadio = true });
        insertNode7(*m_app, key, at(9));
        insertNode(*m_app, { .num = 9, .longName = u"Девять"_s, .onMirror = true });
        // Of the three numbers just 7 is returned at first: 9 is on the mirror only, which `false`
        // leaves out, and 11 does not exist. The last write puts 9 on the radio and so brings it
        // into the result.
        auto peers = m_app->watchNodeNamesIn({ 9, 7, 11 }, false);
        int announced = 0;
        QObject::connect(
            peers.get(), &LiveQueryHandle::resultChanged, peers.get(), [&] { ++announced; });
        const QList<Node> first = waitForResult(*peers);
        // insertNode7 also stored a last heard time and a battery level. They are absent here
        // because the query does not read them, and that is what keeps a heard packet from
        // changing the result.
        EXPECT_EQ(first,
            QList<Node> { Node(
                { .num = 7, .longName = u"Семь"_s, .shortName = u"СМ"_s, .publicKey = key }) });

        const NodeWrite cases[] = {
            { "heard again", 7,
                { .lastHeard = at(10),
                    .snr = std::optional<double>(6.25),
                    .batteryLevel = std::optional<qint64>(80) },
                false },
            { "another node renamed", 5, { .longName = u"Пятый"_s }, false },
            { "renamed", 7, { .longName = u"Семён"_s }, true },
            { "a new key", 7, { .publicKey = QByteArray(32, 'n') }, true },
            { "unmessagable", 7, { .isUnmessagable = true }, true },
            { "on the radio", 9, { .onRadio = true }, true },
        };
        for (const NodeWrite& c : cases)
            expectRunAfterWrite(*peers, announced, c);
        const QList<Node>& last = peers->result();
        // Sorted by number and not in the order asked for, which was 9, 7, 11.
        ASSERT_EQ(numbers(last), (QList<qint64> { 7, 9 }));
        EXPECT_EQ(last[0].longName(), u"Семён"_s);
        EXPECT_EQ(last[0].publicKey(), QByteArray(32, 'n'));
        EXPECT_TRUE(last[0].isUnmessagable());
        EXPECT_EQ(last[1].longName(), u"Девять"_s);
    }

    // What a chat shows of every node. A text heard from a node writes its signal, battery and
    // last heard time: the query runs again, and announces nothing.
    TEST_F(AppDatabaseTest, WatchNodeNamesAnnouncesOnlyWhatAChatShows)
    {
        const QByteArray key(32, 'k');
        insertNode7(*m_app, key, at(9));
        insertNode(*m_app, { .num = 5, .longName = u"Пять"_s, .onRadio = true });
        insertNode(*m_app, { .num = 9, .longName = u"Девять"_s, .onMirror = true });
        auto radio = m_app->watchNodeNames(false);
        auto everything = m_app->watchNodeNames(true);
        int announced = 0;
        QObject::connect(
            radio.get(), &LiveQueryHandle::resultChanged, radio.get(), [&] { ++announced; });
        // Node 5 comes before 7 although it was inserted later and has never been heard: the order
        // is by number, so hearing a node cannot move it in the list.
        EXPECT_EQ(waitForResult(*radio),
            (QList<Node> { Node({ .num = 5, .longName = u"Пять"_s }),
                Node({ .num = 7, .longName = u"Семь"_s, .shortName = u"СМ"_s, .publicKey = key }) }));
        EXPECT_EQ(numbers(waitForResult(*everything)), (QList<qint64> { 5, 7, 9 }));

        // The writes add up, and the checks after the loop look at their joint result. Node 9 is
        // heard while still outside the radio's list, which stays silent, and enters it with the
        // last write.
        const NodeWrite cases[] = {
            { "heard again", 7,
                { .lastHeard = at(10),
                    .snr = std::optional<double>(6.25),
                    .hopsAway = std::optional<qint64>(2),
                    .batteryLevel = std::optional<qint64>(80) },
                false },
            { "a node off the radio heard", 9, { .lastHeard = at(11) }, false },
            { "renamed", 7, { .longName = u"Семён"_s, .shortName = u"СЁ"_s }, true },
            { "a differing key announced", 7, { .newPublicKey = QByteArray(32, 'n') }, true },
            { "unmessagable", 5, { .isUnmessagable = true }, true },
            { "ignored", 5, { .isIgnored = true }, true },
            { "on the radio", 9, { .onRadio = true }, true },
        };
        for (const NodeWrite& c : cases)
            expectRunAfterWrite(*radio, announced, c);
        const QList<Node>& last = radio->result();
        ASSERT_EQ(numbers(last), (QList<qint64> { 5, 7, 9 }));
        EXPECT_TRUE(last[0].isUnmessagable());
        EXPECT_TRUE(last[0].isIgnored());
        EXPECT_EQ(last[1].shortName(), u"СЁ"_s);
        EXPECT_EQ(last[1].newPublicKey(), QByteArray(32, 'n'));
        // Node 7 has had a last heard time since it was inserted, and the first write renewed it,
        // so an empty value here means the column is not part of the query.
        EXPECT_FALSE(last[1].lastHeard().has_value());
    }

    TEST_F(AppDatabaseTest, FillFirstHeardCopiesLastHeardOnlyWhereStillEmpty)
    {
        insertNode(*m_app, { .num = 1, .lastHeard = at(9) });
        insertNode(*m_app, { .num = 2 });
        insertNode(*m_app, { .num = 3, .lastHeard = at(11) });
        // Earlier than the node's own last heard time of 11:00 by more than a year, so an
        // overwrite would be seen at once in the rows below.
        await(m_app->database().execute(
            u"UPDATE nodes SET first_heard = '2024-01-01T00:00:00.000Z' WHERE num = 3"_s));
        auto nodes = m_app->watchNodes(true);
        waitForResult(*nodes);

        // Returns how many rows it filled. Only node 1 qualifies: node 2 has no last heard time to
        // copy, and node 3 already has a first one. The second call finds nothing left, so
        // repeating it is harmless.
        EXPECT_EQ(await(m_app->fillFirstHeard()), 1);
        EXPECT_EQ(await(m_app->fillFirstHeard()), 0);
        EXPECT_EQ(rows(*m_app, u"SELECT quote(first_heard) FROM nodes ORDER BY num"_s),
            (QStringList {
                u"'2025-05-01T09:00:00.000Z'"_s, u"NULL"_s, u"'2024-01-01T00:00:00.000Z'"_s }));
        // The raw statement counts as a change of nodes.
        // Ordered by last heard: 3, 1, 2.
        const QList<Node>& seen = waitForResult<QList<Node>>(
            *nodes, [](const QList<Node>& list) { return list.value(1).firstHeard().has_value(); });
        EXPECT_EQ(seen.value(1).num(), 1);
        EXPECT_EQ(seen.value(1).firstHeard(), at(9));
    }

    TEST_F(AppDatabaseTest, ResetRadioNodesKeepsTheOwnNodeAndOptionallyFavourites)
    {
        const qint64 own = 10;
        const NodeCase nodeCases[] = {
            { own, true, false, true, 9 }, // own node
            { 20, true, false, true, 9 }, // favourite, radio only
            { 30, true, true, true, 9 }, // favourite, radio and mirror
            { 40, true, true, false, 9 }, // radio and mirror
            { 50, true, false, false, 9 }, // radio only
            { 60, false, true, true, 9 }, // favourite, mirror only
        };
        struct Case {
            bool keepFavorites;
            // num, on_radio, on_mirror, is_favorite of the rows left
            QStringList left;
        };
        // The own node 10 stays whole in both. Without keeping favourites, 20 and 50 are deleted
        // as radio-only, 30 and 40 stay for the mirror but lose on_radio, and 30 and 60 lose the
        // favourite flag. Keeping them leaves 20, 30 and 60 as they were; 40 still loses on_radio
        // and 50 is still deleted.
        const Case cases[] = {
            { false, { u"10|1|0|1"_s, u"30|0|1|0"_s, u"40|0|1|0"_s, u"60|0|1|0"_s } },
            { true, { u"10|1|0|1"_s, u"20|1|0|1"_s, u"30|1|1|1"_s, u"40|0|1|0"_s, u"60|0|1|1"_s } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.keepFavorites);
            await(m_app->database().execute(u"DELETE FROM nodes"_s));
            for (const NodeCase& wanted : nodeCases)
                insertNode(*m_app, nodeRow(wanted));
            await(m_app->resetRadioNodes(quint32(own), c.keepFavorites));
            EXPECT_EQ(rows(*m_app,
                          u"SELECT num || '|' || on_radio || '|' || on_mirror || '|' || "
                          u"is_favorite FROM nodes ORDER BY num"_s),
                c.left);
            // Nothing but the two flags changed.
            EXPECT_EQ(rows(*m_app, u"SELECT count(*) FROM nodes WHERE last_heard IS NULL"_s),
                QStringList { u"0"_s });
        }
    }

    TEST_F(AppDatabaseTest, ClearDeviceConfigEmptiesChannelsAndConfigurationOnly)
    {
        // On empty tables it succeeds.
        await(m_app->clearDeviceConfig());

        await(m_app->upsertChannel(channel(0, "LongFast", {})));
        await(m_app->database().insert(ConfigBlobsTable(),
            ConfigBlobsCompanion::insert(u"config.lora"_s, QByteArray("\x08\x01", 2), at(9))));
        insertNode(*m_app, { .num = 1 });
        await(m_app->setSetting(u"a"_s, u"b"_s));
        await(m_app->clearDeviceConfig());
        // The four counts are joined into one text: no channels, no config_blobs, one node, one
        // setting. The tables were given at most one row each, so one digit stands for one table.
        EXPECT_EQ(rows(*m_app,
                      u"SELECT (SELECT count(*) FROM channels) || (SELECT count(*) FROM "
                      u"config_blobs) || (SELECT count(*) FROM nodes) || (SELECT count(*) FROM "
                      u"app_settings)"_s),
            QStringList { u"0011"_s });
    }

    TEST_F(AppDatabaseTest, FailedResetsRollBackEveryStatement)
    {
        await(m_app->upsertChannel(channel(0, "LongFast", {})));
        await(m_app->database().insert(ConfigBlobsTable(),
            ConfigBlobsCompanion::insert(u"config.lora"_s, QByteArray("\x08\x01", 2), at(9))));
        insertNode(*m_app, nodeRow({ 1, true, false, false, 9 }));
        // Row triggers fire only for rows a statement touches. This node is on both radio and
        // mirror, so the reset has something to update and the refusal really happens; the
        // config_blobs row does the same for the other reset.
        insertNode(*m_app, nodeRow({ 2, true, true, true, 9 }));
        // The second statement of each reset fails.
        for (const QString& trigger : {
                 u"CREATE TRIGGER refuse_nodes BEFORE UPDATE ON nodes BEGIN "
                 u"SELECT RAISE(ABORT, 'refused'); END"_s,
                 u"CREATE TRIGGER refuse_config BEFORE DELETE ON config_blobs BEGIN "
                 u"SELECT RAISE(ABORT, 'refused'); END"_s,
             })
            await(m_app->database().execute(trigger));

        // No node has the number 99, so neither row is protected as the own node. Node 1 is
        // radio-only, the kind a reset deletes.
        EXPECT_THROW(await(m_app->resetRadioNodes(99, false)), DatabaseError);
        EXPECT_THROW(await(m_app->clearDeviceConfig()), DatabaseError);
        // Each text is number, on_radio and is_favorite: "110" is node 1, back after the rollback,
        // and "211" is node 2 with both flags still set. The channel counted next has likewise
        // outlived the failed clearDeviceConfig.
        EXPECT_EQ(rows(*m_app, u"SELECT num || on_radio || is_favorite FROM nodes ORDER BY num"_s),
            (QStringList { u"110"_s, u"211"_s }));
        EXPECT_EQ(rows(*m_app, u"SELECT count(*) FROM channels"_s), QStringList { u"1"_s });
    }

} // namespace
} // namespace korvane
