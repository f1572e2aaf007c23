/*
 * Runs NodeDbStore against real SQLite files in temporary folders and checks listing, deletion,
 * export, import and the order in which operations run. The application database keeps the ordered
 * list of node numbers as JSON text in the setting db.nodes, and a test may open one node database
 * beside it as the one in use. Import data is made in a second folder, so the data folder shows
 * only what the store and the test setup put there. Outcomes are read from the returned futures,
 * the stored list and the files themselves.
 */
#include "node_db_files.h"

#include "../database/schema_fixtures.h"

#include "core/common/file_error.h"
#include "data/database/app_database.h"
#include "data/database/database_schema.h"
#include "data/nodedb/node_db_format_error.h"
#include "data/nodedb/node_db_in_use_error.h"
#include "data/nodedb/node_db_store.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {

// Stands in the namespace of NodeDbEntry and outside the unnamed one, so that GoogleTest finds it
// when two lists of entries differ.
inline void PrintTo(const NodeDbEntry& entry, std::ostream* out)
{
    *out << "{" << entry.num << ", " << entry.name.toStdString() << ", " << entry.bytes << " B"
         << (entry.active ? ", active" : "") << "}";
}

namespace {

    using test::failureOf;
    using test::fileBytes;
    using test::filesIn;
    using test::resultOf;

    // These texts are compared whole with the message of the error, so a change of wording in the
    // store has to be made here too.
    const QString notSqlite = u"Это не файл базы SQLite"_s;
    const QString noNodeData = u"В файле нет данных ноды"_s;
    const QString notOurs = u"Это не база Korvane Mesh"_s;
    const QString activeNode = u"Это база открытой сейчас ноды — её заменить нельзя"_s;
    const QString noAppSettings = u"В файле нет настроек приложения"_s;

    class NodeDbStoreTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            // A fatal failure here keeps the test body from running, so the tests can use m_app
            // and m_store without a null check.
            ASSERT_TRUE(m_dir.isValid());
            ASSERT_TRUE(m_other.isValid());
            m_app = AppDatabase::openApp(m_dir.path());
            m_store = std::make_unique<NodeDbStore>(m_dir.path(), *m_app);
        }

        // Gives the path the store uses for a number, whether or not a file exists there.
        QString file(quint32 num) const { return m_store->path(num); }
        QString otherFile(const QString& name) const { return m_other.filePath(name); }

        // Writes the list as raw text, past the store, so a test can set up states such as a
        // repeated number or an entry without a file.
        void setList(const QString& text) { resultOf(m_app->setSetting(u"db.nodes"_s, text)); }
        // Returns nothing when the list was never written, which is a different result from an
        // empty list.
        std::optional<QString> storedList() { return resultOf(m_app->getSetting(u"db.nodes"_s)); }

        // The statements that rebuild `table` of an exported file from our own definition with
        // each (text, replacement) applied, then put back our indices on it.
        static QStringList rebuilt(
            const TableInfo& table, const QList<std::pair<QString, QString>>& changes)
        {
            QString create = table.createStatement();
            for (const auto& [text, replacement] : changes) {
                // If the text were absent, replace would change nothing and the case would go on
                // with an intact table, so the mismatch is reported here.
                EXPECT_TRUE(create.contains(text)) << text.toStdString();
                create.replace(text, replacement);
            }
            // Dropping a table in SQLite drops its indices and rows with it. The indices are
            // therefore created again after the table, so that the edited definition stays the
            // only difference in the schema.
            QStringList statements { u"DROP TABLE \""_s + table.name() + u'"', create };
            for (const DatabaseSchema::Entity& entity : DatabaseSchema().allSchemaEntities()) {
                // The space after the table name keeps out indices on a table whose name merely
                // begins the same way.
                if (entity.kind == DatabaseSchema::Entity::Kind::Index
                    && entity.createStatement.contains(u" ON "_s + table.name() + u' '))
                    statements.append(entity.createStatement);
            }
            return statements;
        }

        // The node database in use, with its own node row.
        AppDatabase& openActive(quint32 num, const QString& longName, const QString& shortName)
        {
            // The fixture keeps the database open for the rest of the test, as it would be while
            // the node is in use. The returned reference is valid until the next call, which
            // replaces m_open.
            m_open = AppDatabase::forNode(num, *m_app);
            // Only nodes gets a row. A test that wants to import an export of this database has to
            // fill my_node itself, since that is where an import looks for the node number.
            resultOf(m_open->database().execute(
                u"INSERT INTO nodes (num, long_name, short_name) VALUES (?, ?, ?)"_s,
                { qint64(num), longName, shortName }));
            return *m_open;
        }

        // A node database file as another machine exported it: own node `num`, one node row.
        QByteArray exported(
            quint32 num, const QString& longName = u"Импорт"_s, const QStringList& extra = {})
        {
            const QString path = otherFile(u"node_%1.sqlite"_s.arg(num));
            // The writer opens an existing file and adds to it, so a second call for the same
            // number would otherwise meet the rows of the first.
            QFile::remove(path);
            test::writeNodeDb(path, num, { { num, longName, u"ИМ"_s } }, 2);
            // The extra statements run on the finished file, which lets a case start from a valid
            // database and spoil one thing.
            if (!extra.isEmpty())
                test::runRaw(path, extra);
            // The file also stays in m_other under its name; the tests that import from a path use
            // it there.
            return fileBytes(path);
        }

        // The answer given to every confirmation, and the numbers asked about.
        NodeDbStore::Confirm answering(bool yes)
        {
            // The number is noted before the answer is given, so m_asked also holds questions
            // answered with no. The list grows over the whole test and keeps the order of the
            // questions.
            return [this, yes](quint32 num) {
                m_asked.append(num);
                return QtFuture::makeReadyFuture(yes);
            };
        }

        // The files of the data folder, without the write-ahead logs that the application
        // database and the database in use keep while they are open.
        QStringList storedFiles() const
        {
            QStringList open { u"meshtastic.sqlite"_s };
            if (m_open)
                open << QFileInfo(m_open->path()).fileName();
            QStringList files = filesIn(m_dir.path());
            // Only logs of the databases known to be open are taken out. A log left behind by a
            // deleted or imported database stays in the result and fails the comparison.
            files.removeIf([&](const QString& name) {
                return std::any_of(open.begin(), open.end(), [&](const QString& db) {
                    return name == db + u"-wal"_s || name == db + u"-shm"_s;
                });
            });
            return files;
        }

        // Members are destroyed from the last to the first: the node database in use, the store,
        // the application database it was built on, and then the folders. Files are thus closed
        // before their folder is removed, so a new member that opens files belongs after both
        // folders.
        QTemporaryDir m_dir;
        // Exports and imports go through a folder with quotes and spaces in its name.
        QTemporaryDir m_other { QDir::tempPath() + u"/node export 'q' \"x\"-XXXXXX"_s };
        std::unique_ptr<AppDatabase> m_app;
        // Built on m_app and the same folder, so it must be created after the application database
        // and go before it.
        std::unique_ptr<NodeDbStore> m_store;
        std::unique_ptr<AppDatabase> m_open;
        QList<quint32> m_asked;
    };

    // --- list

    TEST_F(NodeDbStoreTest, ListsTheDatabasesInTheirOrder)
    {
        AppDatabase& open = openActive(1, u"Первая"_s, u"П1"_s);
        // Each file covers another way to a name. Number 2 has an empty long name and falls back
        // to the short one, and number 4 has no row in nodes and shows only its number, written as
        // eight hexadecimal digits after an exclamation mark.
        test::writeNodeDb(file(2), 2, { { 2, QString(), u"S2"_s } });
        // Number 0 has no own node. The named node 5 inside it must not lend the entry its name; a
        // fixed text is expected.
        test::writeNodeDb(file(0), std::nullopt, { { 5, u"Зеркальная"_s, u"ЗР"_s } });
        test::writeNodeDb(file(4), 4);
        // The order is not sorted, so the entries have to follow the list and not the numbers.
        // Number 3 has no file.
        setList(u"[1,2,3,0,4]"_s);

        const QList<NodeDbEntry> entries = resultOf(m_store->list(1, open));
        // The open database keeps its recent commits in its write-ahead log, counted too.
        auto size = [this](quint32 num) {
            // The size of a missing file is 0 in QFileInfo, so the same sum works for databases
            // that have no log.
            return QFileInfo(file(num)).size() + QFileInfo(file(num) + u"-wal"_s).size();
        };
        EXPECT_GT(QFileInfo(file(1) + u"-wal"_s).size(), 0);
        EXPECT_EQ(entries,
            (QList<NodeDbEntry> {
                { .active = true, .bytes = size(1), .name = u"Первая (!00000001)"_s, .num = 1 },
                { .active = false, .bytes = size(2), .name = u"S2 (!00000002)"_s, .num = 2 },
                { .active = false,
                    .bytes = size(0),
                    .name = u"Без ноды (только зеркало)"_s,
                    .num = 0 },
                { .active = false, .bytes = size(4), .name = u"!00000004"_s, .num = 4 },
            }));
        // The database whose file went away is dropped from the list.
        EXPECT_EQ(storedList(), u"[1,2,0,4]"_s);
        // Opening a database creates its file, so a listing that opened number 3 without looking
        // first would leave a new one here.
        EXPECT_FALSE(QFile::exists(file(3)));
    }

    TEST_F(NodeDbStoreTest, TheDatabaseInUseIsListedOnlyWhenInTheList)
    {
        AppDatabase& open = openActive(1, u"Первая"_s, u"П1"_s);
        test::writeNodeDb(file(2), 2);
        // Number 1 is open and passed as the one in use, yet the list does not name it. Listing
        // must neither show it nor add it to the setting.
        setList(u"[2]"_s);
        const QList<NodeDbEntry> entries = resultOf(m_store->list(1, open));
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.first().num, 2u);
        EXPECT_EQ(storedList(), u"[2]"_s);
    }

    // --- delete

    TEST_F(NodeDbStoreTest, DeletesADatabaseWithItsCompanionsAndEveryMention)
    {
        openActive(1, u"Первая"_s, u"П1"_s);
        test::writeNodeDb(file(2), 2);
        // Puts an empty rollback journal beside the database. The temporary QFile closes it again
        // at the end of the statement.
        ASSERT_TRUE(QFile(file(2) + u"-journal"_s).open(QIODevice::WriteOnly));
        test::writeNodeDb(file(3), 3);
        // Number 2 stands in the list twice, and both mentions have to go: [1,2,3,2] becomes
        // [1,3].
        setList(u"[1,2,3,2]"_s);

        // The first number is the database to delete, the second the one in use. They must differ,
        // or the call is refused.
        resultOf(m_store->deleteDb(2, 1));
        EXPECT_EQ(storedFiles(),
            (QStringList { u"meshtastic.sqlite"_s, u"node_1.sqlite"_s, u"node_3.sqlite"_s }));
        EXPECT_EQ(storedList(), u"[1,3]"_s);
    }

    TEST_F(NodeDbStoreTest, TheDatabaseInUseCannotBeDeleted)
    {
        openActive(1, u"Первая"_s, u"П1"_s);
        setList(u"[1]"_s);
        // The refusal arrives through the future as a typed error, and both the file and its list
        // entry must survive it.
        EXPECT_EQ(failureOf<NodeDbInUseError>(m_store->deleteDb(1, 1)),
            u"Открытую базу удалить нельзя"_s);
        EXPECT_TRUE(QFile::exists(file(1)));
        EXPECT_EQ(storedList(), u"[1]"_s);
    }

    // --- export

    TEST_F(NodeDbStoreTest, ExportsCompactedCopiesAndLeavesNoTemporaryFile)
    {
        AppDatabase& open = openActive(1, u"Первая"_s, u"П1"_s);
        resultOf(open.database().execute(u"INSERT INTO my_node (id, my_node_num) VALUES (0, 1)"_s));
        test::writeNodeDb(file(2), 2, { { 2, u"Вторая"_s, u"В2"_s } }, 4);
        resultOf(m_app->setSetting(u"connection.autoConnect"_s, u"false"_s));
        // Taken with the logs of the open databases included, since they stay open throughout. A
        // temporary file left by an export would be an extra name.
        const QStringList before = filesIn(m_dir.path());

        // The exports are held as functions, so each one starts in its own round of the loop.
        // Calls made while the table is built would all be queued at once, and the check for
        // leftovers could then see the work of another case.
        const struct {
            const char* name;
            std::function<QFuture<QByteArray>()> run;
            QString query;
            QStringList rows;
        } cases[] = {
            { "the database in use, through its connection",
                [&] { return m_store->exportDb(1, 1, open); }, u"SELECT long_name FROM nodes"_s,
                { u"Первая"_s } },
            { "another node's database", [&] { return m_store->exportDb(2, 1, open); },
                u"SELECT count(*) FROM messages"_s, { u"4"_s } },
            { "the application database", [&] { return m_store->exportApp(); },
                u"SELECT value FROM app_settings WHERE key = 'connection.autoConnect'"_s,
                { u"false"_s } },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const QByteArray bytes = resultOf(c.run());
            const QString copy = otherFile(u"copy.sqlite"_s);
            QFile::remove(copy);
            QFile out(copy);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
            // Closing flushes the buffered bytes, which has to happen before the copy is opened as
            // a database.
            out.close();
            // An export carries the current schema version, 13 here. The import cases that stand
            // for a newer program set 14, so all of these move together when the schema does.
            EXPECT_EQ(test::storedVersion(copy), 13);
            EXPECT_EQ(test::column(copy, c.query), c.rows);
            EXPECT_EQ(filesIn(m_dir.path()), before);
        }
    }

    TEST_F(NodeDbStoreTest, ExportingADatabaseWithoutAFileFails)
    {
        AppDatabase& open = openActive(1, u"Первая"_s, u"П1"_s);
        const QStringList before = filesIn(m_dir.path());
        // Nothing was ever written for number 7. The call must fail without creating an empty
        // database, which the comparison of names would show.
        EXPECT_EQ(
            failureOf<FileError>(m_store->exportDb(7, 1, open)), u"Файл базы ноды не найден"_s);
        EXPECT_EQ(filesIn(m_dir.path()), before);
    }

    // --- import

    TEST_F(NodeDbStoreTest, ANewNodeIsInstalledSecondWithoutAsking)
    {
        openActive(1, u"Первая"_s, u"П1"_s);
        for (quint32 num : { 2, 3, 4, 5 })
            test::writeNodeDb(file(num), num);
        // The list is full with five. The new node goes in behind the first, which gives
        // [1,9,2,3,4,5], and the cut back to five drops number 5 along with its file.
        setList(u"[1,2,3,4,5]"_s);

        // The answer on offer is no, so the import can only succeed if the question is not put for
        // an unknown number.
        EXPECT_EQ(resultOf(m_store->importDb(exported(9), 1, answering(false))), 9u);
        EXPECT_TRUE(m_asked.isEmpty());
        EXPECT_EQ(storedList(), u"[1,9,2,3,4]"_s);
        // The sixth database is deleted; nothing temporary is left.
        EXPECT_EQ(storedFiles(),
            (QStringList { u"meshtastic.sqlite"_s, u"node_1.sqlite"_s, u"node_2.sqlite"_s,
                u"node_3.sqlite"_s, u"node_4.sqlite"_s, u"node_9.sqlite"_s }));
        EXPECT_EQ(test::fileMode(file(9)), 0600);
        EXPECT_EQ(
            test::column(file(9), u"SELECT long_name FROM nodes"_s), QStringList { u"Импорт"_s });
    }

    // A node database's read marks are its own: they leave with its export and come with its
    // import, to be read by that node's database alone.
    TEST_F(NodeDbStoreTest, ReadMarksTravelWithTheirNodeDatabase)
    {
        AppDatabase& open = openActive(1, u"Первая"_s, u"П1"_s);
        // Without this row the export could not be imported below, because a file that does not
        // name its own node is refused.
        resultOf(open.database().execute(u"INSERT INTO my_node (id, my_node_num) VALUES (0, 1)"_s));
        const QString key = AppDatabase::channelReadKey(u"longfast"_s);
        resultOf(open.setReadMark(key, QDateTime(QDate(2025, 5, 1), QTime(12, 0), Qt::UTC)));
        const QByteArray bytes = resultOf(m_store->exportDb(1, 1, open));
        // Installed on a machine of its own, as the database of node 1.
        QTemporaryDir elsewhere;
        ASSERT_TRUE(elsewhere.isValid());
        const std::unique_ptr<AppDatabase> otherApp = AppDatabase::openApp(elsewhere.path());
        NodeDbStore otherStore(elsewhere.path(), *otherApp);
        // The number in use is given as 0. With 1 the same bytes would be refused as a database
        // that is open.
        EXPECT_EQ(resultOf(otherStore.importDb(bytes, 0, answering(true))), 1u);
        const std::unique_ptr<AppDatabase> installed = AppDatabase::forNode(1, *otherApp);
        EXPECT_EQ(resultOf(installed->readMark(key)), u"2025-05-01T12:00:00.000Z"_s);
        // The mark must not end up among the settings of the application, where it would no longer
        // belong to one node.
        EXPECT_EQ(resultOf(otherApp->getSetting(key)), std::nullopt);
        // Waiting for each close lets a failure in it fail the test. The node database is closed
        // first, as it was opened from the application database.
        resultOf(installed->close());
        resultOf(otherApp->close());
    }

    // A file written before the direct-chat indices existed is still ours, and it is installed
    // with them.
    TEST_F(NodeDbStoreTest, AFileWithoutTheDirectChatIndicesIsImported)
    {
        // A missing index of this kind is accepted and created, whereas one with the right name
        // and another definition is refused, as the table of refused files shows.
        const QByteArray older = exported(9, u"Импорт"_s,
            { u"DROP INDEX messages_direct_from_time"_s, u"DROP INDEX messages_direct_to_time"_s });
        EXPECT_EQ(resultOf(m_store->importDb(older, 0, answering(true))), 9u);
        EXPECT_EQ(test::column(file(9),
                      u"SELECT name FROM sqlite_master WHERE name LIKE 'messages_direct%' "
                      u"ORDER BY name"_s),
            (QStringList { u"messages_direct_from_time"_s, u"messages_direct_to_time"_s }));
    }

    TEST_F(NodeDbStoreTest, AnImportIntoAnEmptyListIsTheWholeList)
    {
        // The setting was never written at this point, so an absent list has to work like an empty
        // one.
        EXPECT_EQ(resultOf(m_store->importDb(exported(9), 0, answering(true))), 9u);
        EXPECT_EQ(storedList(), u"[9]"_s);
    }

    // A file the user chose is read on the store's thread, from its path: the same checks,
    // the same installation, a copy that is owner-only whatever the source's mode.
    TEST_F(NodeDbStoreTest, AnImportFromAPathInstallsTheFile)
    {
        const QByteArray bytes = exported(9);
        const QString source = otherFile(u"node_9.sqlite"_s);
        // Confirms that the file on disk is what the helper returned before it serves as the
        // source and, later, as the reference.
        ASSERT_EQ(fileBytes(source), bytes);
        QFile::setPermissions(source,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
                | QFileDevice::ReadGroup);

        EXPECT_EQ(resultOf(m_store->importDb(source, 0, answering(true))), 9u);
        EXPECT_EQ(storedList(), u"[9]"_s);
        EXPECT_EQ(test::fileMode(file(9)), 0600);
        EXPECT_EQ(
            test::column(file(9), u"SELECT long_name FROM nodes"_s), QStringList { u"Импорт"_s });
        // The source is left as it was.
        EXPECT_EQ(fileBytes(source), bytes);
        EXPECT_EQ(storedFiles(), (QStringList { u"meshtastic.sqlite"_s, u"node_9.sqlite"_s }));
    }

    TEST_F(NodeDbStoreTest, AnImportFromAPathRefusesWhatItCannotUse)
    {
        const QString text = otherFile(u"note.sqlite"_s);
        {
            // The inner block closes the file, so its bytes are on disk before the store reads it.
            // Inside it the name file hides the path helper of the fixture.
            QFile file(text);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(1 << 20, 'x'));
        }
        const QString truncated = otherFile(u"short.sqlite"_s);
        {
            QFile file(truncated);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The header of an SQLite file takes 100 bytes. With 99 the signature at its start is
            // intact but the header is one byte short, so a check of the signature alone would let
            // this through.
            file.write(exported(9).left(99));
        }
        const struct {
            const char* name;
            QString path;
            QString message;
        } cases[] = {
            { "a megabyte of text", text, notSqlite },
            { "99 bytes of a database", truncated, notSqlite },
            { "a trigger",
                [&] {
                    // The returned bytes are not needed; the call is made for the file it leaves
                    // in m_other, whose path the case uses.
                    exported(8, u"Импорт"_s,
                        { u"CREATE TRIGGER wipe AFTER INSERT ON nodes "
                          u"BEGIN DELETE FROM messages; END"_s });
                    return otherFile(u"node_8.sqlite"_s);
                }(),
                notOurs },
        };
        // Both kinds of import get each path and have to give the same message, so the basic
        // checks must not depend on what the file is imported as.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(failureOf<NodeDbFormatError>(m_store->importDb(c.path, 0, answering(true))),
                c.message);
            EXPECT_EQ(failureOf<NodeDbFormatError>(m_store->importApp(c.path)), c.message);
            // The list was never written and must still be absent, not stored as an empty one.
            EXPECT_EQ(storedList(), std::nullopt);
            EXPECT_EQ(storedFiles(), QStringList { u"meshtastic.sqlite"_s });
        }
        // A file that cannot be read: the system's reason, nothing left behind.
        const QString missing = otherFile(u"gone.sqlite"_s);
        const QString failure
            = failureOf<FileError>(m_store->importDb(missing, 0, answering(true)));
        // Only the beginning is compared, because the reason after the colon comes from the
        // system. The text names the file without its folder.
        EXPECT_TRUE(failure.startsWith(u"Не удалось прочитать файл «gone.sqlite»: "_s))
            << failure.toStdString();
        EXPECT_EQ(failureOf<FileError>(m_store->importApp(missing)), failure);
        EXPECT_EQ(storedFiles(), QStringList { u"meshtastic.sqlite"_s });
    }

    TEST_F(NodeDbStoreTest, ReplacingAKnownDatabaseIsAskedFirst)
    {
        openActive(1, u"Первая"_s, u"П1"_s);
        test::writeNodeDb(file(2), 2, { { 2, u"Старая"_s, u"СТ"_s } });
        // On disk but not listed counts as known too.
        test::writeNodeDb(file(3), 3, { { 3, u"Старая"_s, u"СТ"_s } });
        setList(u"[1,2]"_s);
        // The contents are kept as well as the names, since a replaced file would leave the list
        // of names unchanged.
        const QByteArray old2 = fileBytes(file(2));
        const QByteArray old3 = fileBytes(file(3));
        const QStringList before = filesIn(m_dir.path());

        // Declining leaves everything as it was.
        EXPECT_EQ(resultOf(m_store->importDb(exported(2), 1, answering(false))), std::nullopt);
        EXPECT_EQ(resultOf(m_store->importDb(exported(3), 1, answering(false))), std::nullopt);
        // Both files led to a question: 2 is in the list, 3 is only on disk. The order is that of
        // the calls.
        EXPECT_EQ(m_asked, (QList<quint32> { 2, 3 }));
        EXPECT_EQ(fileBytes(file(2)), old2);
        EXPECT_EQ(fileBytes(file(3)), old3);
        EXPECT_EQ(storedList(), u"[1,2]"_s);
        EXPECT_EQ(filesIn(m_dir.path()), before);

        EXPECT_EQ(resultOf(m_store->importDb(exported(2), 1, answering(true))), 2u);
        EXPECT_EQ(
            test::column(file(2), u"SELECT long_name FROM nodes"_s), QStringList { u"Импорт"_s });
        // Number 2 was listed already, so the import must not add it a second time.
        EXPECT_EQ(storedList(), u"[1,2]"_s);
        EXPECT_EQ(filesIn(m_dir.path()), before);
    }

    TEST_F(NodeDbStoreTest, AnImportNeverEvictsTheDatabaseInUse)
    {
        openActive(1, u"Первая"_s, u"П1"_s);
        for (quint32 num : { 2, 3, 4, 5 })
            test::writeNodeDb(file(num), num);
        // The database in use last, as after a failed start.
        setList(u"[2,3,4,5,1]"_s);

        // Inserting 9 second gives [2,9,3,4,5,1], and the cut to five removes 1 from the list.
        // Normally the file would go too, but this one belongs to the database in use and has to
        // stay.
        EXPECT_EQ(resultOf(m_store->importDb(exported(9), 1, answering(true))), 9u);
        EXPECT_EQ(storedList(), u"[2,9,3,4,5]"_s);
        EXPECT_TRUE(QFile::exists(file(1)));
    }

    TEST_F(NodeDbStoreTest, AFailedRenameKeepsTheOldDatabase)
    {
        openActive(1, u"Первая"_s, u"П1"_s);
        test::writeNodeDb(file(2), 2, { { 2, u"Старая"_s, u"СТ"_s } });
        setList(u"[1,2]"_s);
        const QByteArray old = fileBytes(file(2));
        // This must be the name the store gives its temporary copy. With another name the mode
        // read below would be -1 and the test would fail there.
        const QString temp = m_dir.filePath(u"import.tmp.sqlite"_s);

        int tempMode = -1;
        // Taking the checked copy away while the user is asked makes the rename fail.
        auto confirm = [&](quint32) {
            // The copy exists only between the check and the rename, and the question falls in
            // between, so this is the place to read its mode.
            tempMode = test::fileMode(temp);
            QFile::remove(temp);
            return QtFuture::makeReadyFuture(true);
        };
        const QString failure = failureOf<FileError>(m_store->importDb(exported(2), 1, confirm));
        // The message names the file that was to be replaced, not the temporary one that has gone
        // missing.
        EXPECT_TRUE(failure.startsWith(u"Не удалось заменить файл «node_2.sqlite»: "_s))
            << failure.toStdString();
        EXPECT_EQ(tempMode, 0600);
        // The old file must still be whole after the failure, so it may not be removed ahead of
        // the rename.
        EXPECT_EQ(fileBytes(file(2)), old);
        EXPECT_EQ(storedList(), u"[1,2]"_s);
    }

    TEST_F(NodeDbStoreTest, RefusedFilesChangeNothing)
    {
        AppDatabase& open = openActive(1, u"Первая"_s, u"П1"_s);
        resultOf(open.database().execute(u"INSERT INTO my_node (id, my_node_num) VALUES (0, 1)"_s));
        test::writeNodeDb(file(2), 2);
        setList(u"[1,2]"_s);
        // The starting point for the truncated and the damaged case; it is imported unchanged at
        // the end.
        const QByteArray valid = exported(9);
        // A proper file in itself. It is refused only because its own node is number 1, the one
        // given as in use.
        const QByteArray ownExport = resultOf(m_store->exportDb(1, 1, open));
        // A second page that is not one.
        QByteArray corrupt = valid;
        // With pages of 4096 bytes the second one begins at offset 4096. The 64 bytes written from
        // offset 4104 replace as many, so the length and the whole first page stay as they were,
        // and a check that reads only the header would not notice.
        corrupt.replace(4096 + 8, 64, QByteArray(64, '\xab'));

        // Every case must be refused, with the message telling apart no SQLite, no node data and
        // not ours. The node number must be a whole number that fits 32 bits: cut down, 4294967296
        // would turn into 0 and -1 into 4294967295, both looking like numbers. A newer version is
        // not refused as such, only when a column of ours is gone or an added one carries a check.
        // The rebuilt tables keep names and columns and differ in one key, type or check.
        const struct {
            const char* name;
            QByteArray bytes;
            QString message;
        } cases[] = {
            { "99 bytes of a database", valid.left(99), notSqlite },
            { "100 bytes that are not SQLite", QByteArray(100, 'x'), notSqlite },
            { "another program's database",
                [&] {
                    // This file has tables but none of ours, so the expected answer is that it
                    // holds no node data, not that it is damaged.
                    const QString path = otherFile(u"foreign.sqlite"_s);
                    test::runRaw(path,
                        { u"CREATE TABLE contacts (name TEXT)"_s,
                            u"INSERT INTO contacts VALUES ('Иван')"_s });
                    return fileBytes(path);
                }(),
                noNodeData },
            { "a database of ours without its own node",
                [&] {
                    // A row in nodes is not enough: the number of the node is looked up in
                    // my_node, which is empty here.
                    const QString path = otherFile(u"empty.sqlite"_s);
                    test::writeNodeDb(path, std::nullopt, { { 5, u"Пять"_s, u"5"_s } });
                    return fileBytes(path);
                }(),
                noNodeData },
            { "a trigger",
                exported(9, u"Импорт"_s,
                    { u"CREATE TRIGGER wipe AFTER INSERT ON nodes "
                      u"BEGIN DELETE FROM messages; END"_s }),
                notOurs },
            { "a view",
                exported(9, u"Импорт"_s, { u"CREATE VIEW everyone AS SELECT * FROM nodes"_s }),
                notOurs },
            { "a trigger in a file of no version",
                [&] {
                    // Like the contacts file this one has none of our tables, yet the expected
                    // answer differs. The trigger therefore has to be noticed before the search
                    // for node data ends the check.
                    const QString path = otherFile(u"trigger0.sqlite"_s);
                    test::runRaw(path,
                        { u"CREATE TABLE t (x)"_s,
                            u"CREATE TRIGGER t_ins AFTER INSERT ON t BEGIN SELECT 1; END"_s });
                    return fileBytes(path);
                }(),
                notOurs },
            { "a table of another program",
                exported(9, u"Импорт"_s, { u"CREATE TABLE extra (x)"_s }), notOurs },
            { "an index of another program",
                exported(9, u"Импорт"_s, { u"CREATE INDEX extra_body ON messages (body)"_s }),
                notOurs },
            { "a direct-chat index of another definition",
                exported(9, u"Импорт"_s,
                    { u"DROP INDEX messages_direct_to_time"_s,
                        u"CREATE INDEX messages_direct_to_time ON messages (body)"_s }),
                notOurs },
            { "a node number in text",
                exported(9, u"Импорт"_s, { u"UPDATE my_node SET my_node_num = 'abc'"_s }),
                notOurs },
            { "a node number above 32 bits",
                exported(9, u"Импорт"_s, { u"UPDATE my_node SET my_node_num = 4294967296"_s }),
                notOurs },
            { "a negative node number",
                exported(9, u"Импорт"_s, { u"UPDATE my_node SET my_node_num = -1"_s }), notOurs },
            { "a fractional node number",
                exported(9, u"Импорт"_s, { u"UPDATE my_node SET my_node_num = 1.5"_s }), notOurs },
            { "a newer version without our columns",
                exported(9, u"Импорт"_s,
                    { u"ALTER TABLE nodes DROP COLUMN rssi"_s, u"PRAGMA user_version = 14"_s }),
                notOurs },
            { "messages rebuilt without their keys",
                exported(9, u"Импорт"_s,
                    rebuilt(MessagesTable::info(),
                        { { u", UNIQUE (\"packet_id\", \"from_num\")"_s, QString() },
                            { u"\"mirror_id\" INTEGER NULL UNIQUE"_s,
                                u"\"mirror_id\" INTEGER NULL"_s } })),
                notOurs },
            { "nodes rebuilt without their primary key",
                exported(9, u"Импорт"_s,
                    rebuilt(NodesTable::info(), { { u", PRIMARY KEY (\"num\")"_s, QString() } })),
                notOurs },
            { "a check that refuses every message",
                exported(9, u"Импорт"_s,
                    rebuilt(MessagesTable::info(),
                        { { u"\"body\" TEXT NOT NULL"_s,
                            u"\"body\" TEXT NOT NULL CHECK (length(\"body\") < 0)"_s } })),
                notOurs },
            { "a column of another type",
                exported(9, u"Импорт"_s,
                    rebuilt(NodesTable::info(),
                        { { u"\"long_name\" TEXT"_s, u"\"long_name\" BLOB"_s } })),
                notOurs },
            { "a newer version whose extra column checks what we write",
                exported(9, u"Импорт"_s,
                    { u"ALTER TABLE messages ADD COLUMN \"extra\" INTEGER NOT NULL DEFAULT 0 "
                      u"CHECK (\"extra\" >= 0)"_s,
                        u"PRAGMA user_version = 14"_s }),
                notOurs },
            { "a damaged page", corrupt, notOurs },
            { "an export of the database in use", ownExport, activeNode },
        };
        // Taken after the table is built, because the export above works in the data folder. The
        // files of the cases are made in m_other and do not count.
        const QStringList before = filesIn(m_dir.path());
        const QByteArray old2 = fileBytes(file(2));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(failureOf<NodeDbFormatError>(m_store->importDb(c.bytes, 1, answering(true))),
                c.message);
            EXPECT_EQ(filesIn(m_dir.path()), before);
            EXPECT_EQ(storedList(), u"[1,2]"_s);
        }
        // Each import had a yes waiting, so an empty list shows that the files were refused before
        // the user was asked anything.
        EXPECT_TRUE(m_asked.isEmpty());
        EXPECT_EQ(fileBytes(file(2)), old2);
        // The valid file itself goes in.
        EXPECT_EQ(resultOf(m_store->importDb(valid, 1, answering(true))), 9u);
    }

    TEST_F(NodeDbStoreTest, OlderVersionsAndLaterPlainColumnsAreOurs)
    {
        setList(u"[1]"_s);
        const QString old = otherFile(u"version5.sqlite"_s);
        // Writes the schema as it was in version 5, so the import has to bring the file up to date
        // as well as accept it.
        test::writeFixture(old, test::schemaVersion5(), 5);
        test::runRaw(old,
            { u"INSERT INTO my_node (id, my_node_num) VALUES (0, 7)"_s,
                u"INSERT INTO messages (packet_id, from_num, to_num, body, rx_time) "
                u"VALUES (1, 7, 4294967295, 'старое', '2025-01-01T10:00:00Z')"_s });
        // The number 7 comes from the my_node row inserted above, not from the name of the file.
        EXPECT_EQ(resultOf(m_store->importDb(fileBytes(old), 1, answering(true))), 7u);
        // The message written under the old schema must still be there after the installation.
        EXPECT_EQ(
            test::column(file(7), u"SELECT body FROM messages"_s), QStringList { u"старое"_s });

        // The added columns are harmless because a row can be written without naming them: one may
        // be null, the other has a default. The same kind of column with a check is among the
        // refused files.
        const QByteArray later = exported(9, u"Импорт"_s,
            { u"ALTER TABLE nodes ADD COLUMN \"extra\" TEXT NULL"_s,
                u"ALTER TABLE messages ADD COLUMN \"weight\" INTEGER NOT NULL DEFAULT 0"_s,
                u"PRAGMA user_version = 14"_s });
        EXPECT_EQ(resultOf(m_store->importDb(later, 1, answering(true))), 9u);
    }

    // --- the application database

    class AppImportTest : public NodeDbStoreTest {
    protected:
        // An application database of another machine holding `statements`' rows.
        QByteArray appExport(const QStringList& statements)
        {
            // The file bears the name of the application database but lies in m_other, away from
            // the live one. Each call replaces the file of the call before, so a table of cases
            // has to keep the bytes and not the path.
            const QString path = otherFile(u"meshtastic.sqlite"_s);
            QFile::remove(path);
            // With no own number and no rows this leaves just the empty schema, which the
            // statements then fill.
            test::writeNodeDb(path, std::nullopt);
            test::runRaw(path, statements);
            return fileBytes(path);
        }

        QStringList settings() const
        {
            // Reads the file by its path and not through m_app, so only what has been committed
            // there is seen.
            return test::column(
                m_app->path(), u"SELECT key || '=' || value FROM app_settings ORDER BY key"_s);
        }
        QStringList recent() const
        {
            return test::column(m_app->path(),
                u"SELECT kind || ' ' || address FROM recent_connections ORDER BY address"_s);
        }

        void SetUp() override
        {
            // The base has to run first, since it opens the application database that the lines
            // below write to.
            NodeDbStoreTest::SetUp();
            // Gives each test something to lose: an import may overwrite a, must remove b if the
            // file lacks it, and has to leave the node list alone. The remembered connection is
            // there to be replaced.
            resultOf(m_app->setSetting(u"db.nodes"_s, u"[1]"_s));
            resultOf(m_app->setSetting(u"a"_s, u"1"_s));
            resultOf(m_app->setSetting(u"b"_s, u"2"_s));
            resultOf(m_app->touchRecent(u"tcp"_s, u"10.0.0.5"_s, u"Дом"_s, 1));
        }
    };

    // The read marks of this machine's chats stay with its node databases, and another
    // machine's stay out.
    TEST_F(AppImportTest, ReplacesEverySettingButTheNodeListAndTheReadMarks)
    {
        resultOf(m_app->setSetting(u"chat.read.longfast"_s, u"здесь"_s));
        resultOf(m_app->setSetting(u"dm.read.7"_s, u"здесь"_s));
        const QByteArray bytes = appExport({
            u"INSERT INTO app_settings VALUES ('db.nodes', '[7,8]'), ('a', '10'), ('c', '3'), "
            u"('chat.read.longfast', 'там'), ('chat.read.дача', 'там'), ('dm.read.9', 'там')"_s,
            u"INSERT INTO recent_connections (kind, address, name, node_num, last_used) "
            u"VALUES ('serial', '/dev/ttyUSB0', 'Кабель', 7, '2025-05-01T12:00:00.000 +03:00')"_s,
        });
        const QStringList before = filesIn(m_dir.path());

        // The file holds six settings, but the node list and the three read marks are passed over,
        // so only a and c count. The setting b is gone afterwards because the file does not have
        // it.
        EXPECT_EQ(resultOf(m_store->importApp(bytes)), 2);
        EXPECT_EQ(settings(),
            (QStringList { u"a=10"_s, u"c=3"_s, u"chat.read.longfast=здесь"_s, u"db.nodes=[1]"_s,
                u"dm.read.7=здесь"_s }));
        EXPECT_EQ(recent(), QStringList { u"serial /dev/ttyUSB0"_s });
        // The time keeps its offset and its spelling; it is not converted to UTC on the way in.
        EXPECT_EQ(test::column(m_app->path(), u"SELECT last_used FROM recent_connections"_s),
            QStringList { u"2025-05-01T12:00:00.000 +03:00"_s });
        EXPECT_EQ(filesIn(m_dir.path()), before);
    }

    TEST_F(AppImportTest, ARememberedConnectionAloneIsEnough)
    {
        const QByteArray bytes = appExport({
            u"INSERT INTO app_settings VALUES ('db.nodes', '[7]')"_s,
            u"INSERT INTO recent_connections (kind, address, last_used) "
            u"VALUES ('tcp', '10.0.0.9', '2025-05-01T12:00:00.000Z')"_s,
        });
        // The result counts settings, not connections, so a successful import can return 0. The
        // old a and b are still removed.
        EXPECT_EQ(resultOf(m_store->importApp(bytes)), 0);
        EXPECT_EQ(settings(), QStringList { u"db.nodes=[1]"_s });
        EXPECT_EQ(recent(), QStringList { u"tcp 10.0.0.9"_s });
    }

    TEST_F(AppImportTest, AnImportFromAPathTakesTheSettings)
    {
        // Called for the file it leaves behind, which the next line imports by its path.
        appExport({ u"INSERT INTO app_settings VALUES ('db.nodes', '[7]'), ('a', '10')"_s });
        EXPECT_EQ(resultOf(m_store->importApp(otherFile(u"meshtastic.sqlite"_s))), 1);
        EXPECT_EQ(settings(), (QStringList { u"a=10"_s, u"db.nodes=[1]"_s }));
    }

    TEST_F(AppImportTest, RefusedFilesChangeNothing)
    {
        // The bytes are produced while the table is built, as all calls of appExport share one
        // file. Neither a node list nor read marks count as settings of the application, so files
        // with nothing else are refused. The block of zeros is long enough for a header but has no
        // signature.
        const struct {
            const char* name;
            QByteArray bytes;
            QString message;
        } cases[] = {
            { "not SQLite", QByteArray(4096, '\0'), notSqlite },
            { "only the node list",
                appExport({ u"INSERT INTO app_settings VALUES ('db.nodes', '[7]')"_s }),
                noAppSettings },
            { "a node database with the read marks of its chats",
                exported(9, u"Импорт"_s,
                    { u"INSERT INTO app_settings VALUES ('chat.read.longfast', "
                      u"'2025-05-01T12:00:00.000Z'), ('dm.read.7', '2025-05-01T12:00:00.000Z')"_s }),
                noAppSettings },
            { "a time that is no time",
                appExport({ u"INSERT INTO app_settings VALUES ('a', '5')"_s,
                    u"INSERT INTO recent_connections (kind, address, last_used) "
                    u"VALUES ('tcp', '10.0.0.9', 'вчера')"_s }),
                notOurs },
            { "a view", appExport({ u"CREATE VIEW v AS SELECT * FROM app_settings"_s }), notOurs },
        };
        const QStringList before = filesIn(m_dir.path());
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(failureOf<NodeDbFormatError>(m_store->importApp(c.bytes)), c.message);
            // The case with the bad time also brings a = 5. An import that wrote the settings
            // before it looked at the connections would show up here as a=5.
            EXPECT_EQ(settings(), (QStringList { u"a=1"_s, u"b=2"_s, u"db.nodes=[1]"_s }));
            EXPECT_EQ(recent(), QStringList { u"tcp 10.0.0.5"_s });
            EXPECT_EQ(filesIn(m_dir.path()), before);
        }
    }

    // --- order

    TEST_F(NodeDbStoreTest, LaterOperationsWaitForTheUsersAnswer)
    {
        openActive(1, u"Первая"_s, u"П1"_s);
        test::writeNodeDb(file(2), 2, { { 2, u"Старая"_s, u"СТ"_s } });
        setList(u"[1,2]"_s);
        QPromise<bool> answer;
        // A promise has to be started before results can be added to it. It lives until the end of
        // the test, as the confirmation refers to it.
        answer.start();
        QFuture<std::optional<quint32>> imported
            = m_store->importDb(exported(2), 1, [&](quint32) { return answer.future(); });
        // Called while the import is still under way and for the same number, so the order of the
        // two decides what remains.
        QFuture<void> deleted = m_store->deleteDb(2, 1);

        // The question is open: the deletion waits behind the import.
        EXPECT_FALSE(
            test::waitUntil([&] { return deleted.isFinished(); }, std::chrono::milliseconds(300)));
        // The old file is in place as long as the question is open; neither the import nor the
        // deletion has touched it.
        EXPECT_TRUE(QFile::exists(file(2)));
        answer.addResult(true);
        answer.finish();
        // The import installs node 2 and only then does the deletion remove it, which leaves [1].
        // Run the other way round, the imported file would still be there at the end.
        EXPECT_EQ(resultOf(imported), 2u);
        resultOf(deleted);
        EXPECT_FALSE(QFile::exists(file(2)));
        EXPECT_EQ(storedList(), u"[1]"_s);
    }

    TEST_F(NodeDbStoreTest, AQuestionLeftUnansweredIsANo)
    {
        openActive(1, u"Первая"_s, u"П1"_s);
        test::writeNodeDb(file(2), 2);
        setList(u"[1,2]"_s);
        const QByteArray old = fileBytes(file(2));
        // Returns a future that is finished but holds no result, so the store must look for a
        // result before it reads one.
        auto cancelled = [](quint32) {
            QPromise<bool> answer;
            answer.start();
            answer.future().cancel();
            answer.finish();
            return answer.future();
        };
        EXPECT_EQ(resultOf(m_store->importDb(exported(2), 1, cancelled)), std::nullopt);
        // With no function to ask, a known database is not replaced either; the outcome is the
        // same empty value as for a no.
        EXPECT_EQ(resultOf(m_store->importDb(exported(2), 1, nullptr)), std::nullopt);
        EXPECT_EQ(fileBytes(file(2)), old);
    }

    TEST_F(NodeDbStoreTest, OperationsCalledTogetherRunOneAfterAnother)
    {
        AppDatabase& open = openActive(1, u"Первая"_s, u"П1"_s);
        setList(u"[1]"_s);
        // Both exports use the same temporary file, the import its own.
        QFuture<QByteArray> first = m_store->exportDb(1, 1, open);
        // All three are started before the first is waited for, so they meet in the store. If they
        // overlapped, one export could take or remove the temporary file of the other.
        QFuture<std::optional<quint32>> imported
            = m_store->importDb(exported(9), 1, answering(true));
        QFuture<QByteArray> second = m_store->exportApp();
        EXPECT_FALSE(resultOf(first).isEmpty());
        EXPECT_EQ(resultOf(imported), 9u);
        EXPECT_FALSE(resultOf(second).isEmpty());
        EXPECT_EQ(storedList(), u"[1,9]"_s);
    }

} // namespace
} // namespace korvane
