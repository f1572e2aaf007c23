/*
 * Exercises the list of per-node databases and the files behind it, from pure list functions up to
 * real SQLite files in a temporary folder. The split tests build on the file fixture: they write
 * an old single database, run the migration through split(), then compare the returned node
 * number, the stored list text and the files left on disk. Old data has to be written before
 * split() runs, because split() opens the application database itself and refreshes m_list only
 * after the migration has finished. Each test gets its own folder, but the umask set for the split
 * tests belongs to the whole process and is put back afterwards.
 */
#include "node_db_files.h"

#include "../database/schema_fixtures.h"

#include "core/common/file_error.h"
#include "data/database/app_database.h"
#include "data/nodedb/node_dbs.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace korvane {

// GoogleTest finds this printer through the argument's type, which would not reach a function
// inside the unnamed namespace below. A failed comparison then reads like "list [6,1,2,3,4]
// evicted [5]" instead of a dump of bytes.
inline void PrintTo(const NodeDbs::ListChange& change, std::ostream* out)
{
    auto text = [](const QList<quint32>& list) {
        QStringList items;
        for (const quint32 number : list)
            items.append(QString::number(number));
        return items.join(u',');
    };
    *out << "list [" << text(change.list).toStdString() << "] evicted ["
         << text(change.evicted).toStdString() << "]";
}

namespace {

    using test::column;
    using test::resultOf;

    // --- the list setting

    TEST(NodeDbListTest, ParsesOnlyNodeNumbersEachOnce)
    {
        // Unusable input gives an empty list, while a bad element inside a good array is skipped
        // and its neighbours survive. The value decides, not the spelling: 5.0 is whole and counts
        // as 5, 2.5 does not. 4294967295 is the largest quint32, so 4294967296 is dropped rather
        // than wrapped round to 0.
        const struct {
            const char* name;
            std::optional<QString> text;
            QList<quint32> expected;
        } cases[] = {
            { "absent", std::nullopt, {} },
            { "empty text", u""_s, {} },
            { "numbers", u"[3,1,2]"_s, { 3, 1, 2 } },
            { "texts and fractions skipped", u"[1,\"2\",2.5,3,null,[4],{\"5\":5}]"_s, { 1, 3 } },
            { "whole number written with a point", u"[5.0]"_s, { 5 } },
            { "outside the node numbers", u"[-1,4294967295,4294967296,1e20]"_s, { 4294967295u } },
            { "repeats collapse to the first place", u"[5,1,5,2,1]"_s, { 5, 1, 2 } },
            { "object", u"{\"a\":1}"_s, {} },
            { "malformed", u"[1,2"_s, {} },
            { "not JSON", u"node_1"_s, {} },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(NodeDbs::parseNodeDbs(c.text), c.expected);
        }
    }

    TEST(NodeDbListTest, IsWrittenAsCompactJson)
    {
        // The comparison is on exact text, so added spaces or a different number format would
        // fail. Both ends of the quint32 range are included to show that large numbers are not
        // written as negatives or with an exponent.
        EXPECT_EQ(NodeDbs::formatNodeDbs({}), u"[]"_s);
        EXPECT_EQ(NodeDbs::formatNodeDbs({ 0, 4294967295u, 42 }), u"[0,4294967295,42]"_s);
        EXPECT_EQ(NodeDbs::parseNodeDbs(NodeDbs::formatNodeDbs({ 0, 4294967295u, 42 })),
            (QList<quint32> { 0, 4294967295u, 42 }));
    }

    TEST(NodeDbListTest, UsingADatabasePutsItFirstAndKeepsFive)
    {
        // The used number goes first, repeats collapse, and whatever lies past the fifth place
        // falls off. keepFiles changes only the evicted part, never the list: with 1 to 7 stored,
        // 8 used and 6 kept, the list becomes 8,1,2,3,4, while 5, 6 and 7 drop out and only 5 and
        // 7 are reported. Collapsing has to come before the cut; otherwise the trailing 2 in
        // 1,2,3,4,5,2 would be reported as evicted while still listed.
        const struct {
            const char* name;
            QList<quint32> list;
            quint32 used;
            QSet<quint32> keepFiles;
            NodeDbs::ListChange expected;
        } cases[] = {
            { "into an empty list", {}, 7, {}, { { 7 }, {} } },
            { "a sixth number evicts the fifth", { 1, 2, 3, 4, 5 }, 6, {},
                { { 6, 1, 2, 3, 4 }, { 5 } } },
            { "a listed number moves to the front", { 1, 2, 3, 4, 5 }, 4, {},
                { { 4, 1, 2, 3, 5 }, {} } },
            { "repeats collapse and do not count", { 1, 2, 2, 3, 3, 4 }, 5, {},
                { { 5, 1, 2, 3, 4 }, {} } },
            { "a repeat of a kept number is never evicted", { 1, 2, 3, 4, 5, 2 }, 6, {},
                { { 6, 1, 2, 3, 4 }, { 5 } } },
            { "the database just replaced keeps its files", { 1, 2, 3, 4, 5 }, 6, { 5 },
                { { 6, 1, 2, 3, 4 }, {} } },
            { "an overlong list evicts all but the kept", { 1, 2, 3, 4, 5, 6, 7 }, 8, { 6 },
                { { 8, 1, 2, 3, 4 }, { 5, 7 } } },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(NodeDbs::useNodeDb(c.list, c.used, c.keepFiles), c.expected);
        }
    }

    TEST(NodeDbListTest, NodeTablesAreAllButTheSharedOnes)
    {
        // QStringList equality depends on order, so a new node table must be added here at the
        // same position as in nodeTables().
        EXPECT_EQ(NodeDbs::nodeTables(),
            (QStringList { u"nodes"_s, u"messages"_s, u"channels"_s, u"positions"_s,
                u"telemetry_log"_s, u"traceroutes"_s, u"neighbors"_s, u"my_node"_s,
                u"config_blobs"_s }));
    }

    // --- files

    class NodeDbFilesTest : public ::testing::Test {
    protected:
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test works with
        // paths in a folder that was not created.
        void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

        QString path(const QString& name) const { return m_dir.filePath(name); }
        // Creates an empty file, or empties an existing one. ASSERT_TRUE needs a void function and
        // returns only from this helper, so the calling test carries on after a failure.
        void touch(const QString& name) const
        {
            ASSERT_TRUE(QFile(path(name)).open(QIODevice::WriteOnly));
        }

        // Quotes and spaces in the folder's name: the copies of the split name it in SQL.
        QTemporaryDir m_dir { QDir::tempPath() + u"/node dbs 'q' \"x\"-XXXXXX"_s };
    };

    TEST_F(NodeDbFilesTest, DeletingADatabaseTakesItsCompanionsThatExist)
    {
        touch(u"node_1.sqlite"_s);
        touch(u"node_1.sqlite-journal"_s);
        touch(u"node_2.sqlite"_s);
        // Only the journal exists beside the database here, so the call must put up with the
        // absent companions and leave node_2 alone.
        NodeDbs::deleteDbFiles(path(u"node_1.sqlite"_s));
        EXPECT_EQ(test::filesIn(m_dir.path()), QStringList { u"node_2.sqlite"_s });

        // Nothing there at all is no failure either.
        NodeDbs::deleteDbFiles(path(u"node_9.sqlite"_s));
    }

    TEST_F(NodeDbFilesTest, AFileThatCannotBeDeletedStopsTheDeletion)
    {
        touch(u"node_1.sqlite"_s);
        // A directory with something in it cannot be removed as a file, even by root, so this
        // failure does not depend on the permissions of the user running the tests.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(u"node_1.sqlite-wal/inside"_s));
        touch(u"node_1.sqlite-journal"_s);
        try {
            NodeDbs::deleteDbFiles(path(u"node_1.sqlite"_s));
            ADD_FAILURE() << "no failure";
        } catch (const FileError& error) {
            EXPECT_TRUE(
                error.message().startsWith(u"Не удалось удалить файл «node_1.sqlite-wal»"_s))
                << error.message().toStdString();
        }
        // The database itself is gone while the journal remains, which fixes the order: main file,
        // then -wal, then -journal, stopping at the first failure.
        EXPECT_EQ(test::filesIn(m_dir.path()),
            (QStringList { u"node_1.sqlite-journal"_s, u"node_1.sqlite-wal"_s }));
    }

    // --- the one-time split

    class NodeDbSplitTest : public NodeDbFilesTest {
    protected:
        void SetUp() override
        {
            NodeDbFilesTest::SetUp();
            // With mask 022 a newly created file would normally be readable by everyone, so the
            // later check for mode 0600 cannot pass merely because the user's own umask is strict.
            m_oldMask = ::umask(022);
        }
        void TearDown() override { ::umask(m_oldMask); }

        // The application database of an earlier, single-database version, with settings, a
        // remembered connection and, when `ownNum` or `nodes` say so, node data.
        void writeOldDatabase(
            std::optional<qint64> ownNum, const QList<test::NodeRow>& nodes, int messages)
        {
            // This must come first, since the statements below insert into tables that have to
            // exist already. No node list is stored, which is what leaves the split still to be
            // done.
            test::writeNodeDb(appPath(), ownNum, nodes, messages);
            test::runRaw(appPath(),
                { u"INSERT INTO app_settings VALUES ('connection.autoConnect', 'false')"_s,
                    u"INSERT INTO recent_connections (kind, address, last_used) "
                    u"VALUES ('tcp', '10.0.0.5', '2025-05-01T12:00:00.000Z')"_s });
        }

        // Opens the application database anew on every call, so a second call stands for the next
        // start of the program. The lambda holds its own copy of the folder path, and the list is
        // read only after the migration's result has arrived.
        quint32 split()
        {
            auto app = AppDatabase::openApp(m_dir.path());
            const QString dir = m_dir.path();
            const quint32 result = resultOf(NodeDbs::migrateToNodeDbs(*app, [dir](quint32 num) {
                return AppDatabase::pathOf(dir, AppDatabase::nodeDbName(num));
            }));
            m_list = resultOf(app->getSetting(NodeDbs::listKey()));
            return result;
        }

        // Has to match the name openApp() uses in the folder, or the fixtures would fill a
        // database that the split never opens.
        QString appPath() const { return path(u"meshtastic.sqlite"_s); }
        QStringList rows(const QString& file, const QString& sql) const
        {
            return column(path(file), sql);
        }

        mode_t m_oldMask = 0;
        std::optional<QString> m_list;
    };

    TEST_F(NodeDbSplitTest, FirstStartOnANewMachineMakesNoCopy)
    {
        // Zero is returned and "[0]" is stored even without node data, so the next start finds a
        // list. The only file is the one openApp() creates.
        EXPECT_EQ(split(), 0u);
        EXPECT_EQ(m_list, u"[0]"_s);
        EXPECT_EQ(test::filesIn(m_dir.path()), QStringList { u"meshtastic.sqlite"_s });
    }

    TEST_F(NodeDbSplitTest, AnOldDatabaseMovesToItsOwnNode)
    {
        writeOldDatabase(123, { { 123, u"Своя"_s, u"СВ"_s }, { 7, u"Чужая"_s, u"ЧЖ"_s } }, 3);

        EXPECT_EQ(split(), 123u);
        EXPECT_EQ(m_list, u"[123]"_s);
        const QString copy = u"node_123.sqlite"_s;
        EXPECT_EQ(test::filesIn(m_dir.path()), (QStringList { u"meshtastic.sqlite"_s, copy }));
        // Made owner-only although the process would let SQLite make it readable to all.
        EXPECT_EQ(test::fileMode(path(copy)), 0600);
        // Rows of foreign nodes move along with the own node. Sorting is numeric, so 7 precedes
        // 123, though both come back as text.
        EXPECT_EQ(rows(copy, u"SELECT num FROM nodes ORDER BY num"_s),
            (QStringList { u"7"_s, u"123"_s }));
        EXPECT_EQ(rows(copy, u"SELECT count(*) FROM messages"_s), QStringList { u"3"_s });
        EXPECT_EQ(rows(copy, u"SELECT my_node_num FROM my_node"_s), QStringList { u"123"_s });
        EXPECT_EQ(test::storedVersion(path(copy)), 13);

        for (const QString& table : NodeDbs::nodeTables()) {
            SCOPED_TRACE(table.toStdString());
            EXPECT_EQ(rows(u"meshtastic.sqlite"_s, u"SELECT count(*) FROM "_s + table),
                QStringList { u"0"_s });
        }
        // Sorted by key, 'connection.autoConnect' precedes 'db.nodes', hence "false" before the
        // list. Exactly two rows also shows that the split adds no other setting.
        EXPECT_EQ(rows(u"meshtastic.sqlite"_s, u"SELECT value FROM app_settings ORDER BY key"_s),
            (QStringList { u"false"_s, u"[123]"_s }));
        EXPECT_EQ(rows(u"meshtastic.sqlite"_s, u"SELECT address FROM recent_connections"_s),
            QStringList { u"10.0.0.5"_s });

        // Done once: the next start only reads the list.
        EXPECT_EQ(split(), 123u);
        // The source tables are empty by now, so a repeated copy would show 0 messages instead of
        // 3.
        EXPECT_EQ(rows(copy, u"SELECT count(*) FROM messages"_s), QStringList { u"3"_s });
    }

    TEST_F(NodeDbSplitTest, DataWithoutAnOwnNodeGoesToNodeZero)
    {
        // The result is 0 as on a new machine, but here a row for node 7 exists, so node_0.sqlite
        // must be created to hold it.
        writeOldDatabase(std::nullopt, { { 7, u"Чужая"_s, u"ЧЖ"_s } }, 1);
        EXPECT_EQ(split(), 0u);
        EXPECT_EQ(m_list, u"[0]"_s);
        EXPECT_EQ(rows(u"node_0.sqlite"_s, u"SELECT num FROM nodes"_s), QStringList { u"7"_s });
    }

    TEST_F(NodeDbSplitTest, ACopyLeftByAnInterruptedSplitIsMadeAgain)
    {
        writeOldDatabase(5, { { 5, u"Своя"_s, u"СВ"_s } }, 2);
        // The copy of an attempt that stopped before the list was written, with a journal.
        touch(u"node_5.sqlite"_s);
        touch(u"node_5.sqlite-journal"_s);

        // The old database still has its rows because no list was stored, so the copy can be
        // rebuilt from it. The stale journal must disappear too, as SQLite could take it for the
        // new copy's own.
        EXPECT_EQ(split(), 5u);
        EXPECT_EQ(test::filesIn(m_dir.path()),
            (QStringList { u"meshtastic.sqlite"_s, u"node_5.sqlite"_s }));
        EXPECT_EQ(
            rows(u"node_5.sqlite"_s, u"SELECT count(*) FROM messages"_s), QStringList { u"2"_s });
    }

    TEST_F(NodeDbSplitTest, AStoredListMeansTheSplitIsDone)
    {
        const struct {
            const char* name;
            QString stored;
            quint32 expected;
        } cases[] = {
            { "empty array", u"[]"_s, 0 },
            { "unreadable", u"чепуха"_s, 0 },
            { "numbers", u"[7,8]"_s, 7 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The cases share one fixture folder, so it is emptied and recreated at the same path;
            // otherwise the rows of the previous case would still be there.
            QDir(m_dir.path()).removeRecursively();
            QDir().mkpath(m_dir.path());
            writeOldDatabase(9, { { 9, u"Своя"_s, u"СВ"_s } }, 1);
            test::runRaw(appPath(),
                { u"INSERT INTO app_settings VALUES ('db.nodes', '%1')"_s.arg(c.stored) });

            // Node 9 has data that could be moved, yet the mere presence of a stored text prevents
            // it, even an unreadable one. The result is the first listed number, 7 for "[7,8]", or
            // 0 when none can be read.
            EXPECT_EQ(split(), c.expected);
            EXPECT_EQ(m_list, c.stored);
            EXPECT_EQ(test::filesIn(m_dir.path()), QStringList { u"meshtastic.sqlite"_s });
            EXPECT_EQ(rows(u"meshtastic.sqlite"_s, u"SELECT count(*) FROM nodes"_s),
                QStringList { u"1"_s });
        }
    }

    // --- editing the list in one step

    TEST_F(NodeDbFilesTest, TheListIsEditedInOneJobAndWrittenOnlyWhenChanged)
    {
        auto app = AppDatabase::openApp(m_dir.path());
        resultOf(app->setSetting(NodeDbs::listKey(), u"[1,1,2]"_s));
        // The inner lambda captures num by value because it runs after use() has returned.
        auto use = [](quint32 num) {
            return [num](const QList<quint32>& list) { return NodeDbs::useNodeDb(list, num); };
        };

        // The same list read cleanly is no change: the stored text stays.
        EXPECT_EQ(
            resultOf(NodeDbs::updateList(*app, use(1))), (NodeDbs::ListChange { { 1, 2 }, {} }));
        EXPECT_EQ(resultOf(app->getSetting(NodeDbs::listKey())), u"[1,1,2]"_s);

        EXPECT_EQ(
            resultOf(NodeDbs::updateList(*app, use(3))), (NodeDbs::ListChange { { 3, 1, 2 }, {} }));
        // Starting from 1,1,2, using 3 gives 3,1,2, a real change, so the text is rewritten and
        // the stored repeat disappears with it.
        EXPECT_EQ(resultOf(app->getSetting(NodeDbs::listKey())), u"[3,1,2]"_s);
    }

} // namespace
} // namespace korvane
