#include "app_fixture.h"

#include "app/node_db_actions.h"
#include "app/node_db_closer.h"
#include "app/node_db_providers.h"
#include "app/radio_handler.h"
#include "core/radio/radio_session.h"
#include "data/nodedb/node_db_format_error.h"
#include "data/nodedb/node_db_in_use_error.h"
#include "data/nodedb/node_dbs.h"

#include "data/nodedb/node_db_files.h"
#include "support/fake_radio.h"
#include "support/task_runner.h"

#include <QFileInfo>
#include <QPromise>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::failureOf;
    using test::FakeRadio;
    using test::resultOf;
    using test::waitUntil;

    // The node the fake radio plays.
    constexpr quint32 radioNum = 0x1234abcd;
    const QString activeNode = u"Это база открытой сейчас ноды — её заменить нельзя"_s;
    const QString openDb = u"Открытую базу удалить нельзя"_s;

    // Deletes and imports of the data screen racing the radio: its database is opened when it
    // connects, while an operation waits for the user's answer or for its turn.
    class NodeDbRacesTest : public test::AppFixture {
    protected:
        NodeDbRacesTest()
        {
            realWriter = true;
            makeContainer();
        }

        void SetUp() override { ASSERT_TRUE(exports.isValid()); }

        void startWith(const QString& list)
        {
            resultOf(appDb()->setSetting(NodeDbs::listKey(), list));
            ASSERT_TRUE(test::runTask(prepareNodeDb(*container)).finished);
        }

        std::shared_ptr<NodeDbActions> actions() { return container->read(nodeDbActionsProvider); }

        void connectRadio()
        {
            const std::shared_ptr<RadioSession> link = container->read(radioProvider);
            test::startTask(link->connect(radio.target(clock)));
            ASSERT_TRUE(waitUntil([&] {
                return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy();
            }));
            ASSERT_EQ(active(), radioNum);
        }

        // A node database of `num` as another machine exported it, with one node named `name`.
        QByteArray exported(quint32 num, const QString& name = u"Импорт"_s)
        {
            const QString path = exports.filePath(u"node_%1.sqlite"_s.arg(num));
            QFile::remove(path);
            test::writeNodeDb(path, num, { { qint64(num) + 1, name, u"ИМ"_s } });
            return test::fileBytes(path);
        }

        // Node rows named `name` in the database in use.
        qint64 nodesNamed(const QString& name)
        {
            return resultOf(database()->database().run([name](Connection& connection) {
                return connection
                    .selectValue(u"SELECT count(*) FROM nodes WHERE long_name = ?"_s, { name })
                    ->integer();
            }));
        }

        // A confirmation that asks, then waits for `answer`.
        NodeDbStore::Confirm pendingAnswer()
        {
            answer = std::make_shared<QPromise<bool>>();
            answer->start();
            return [this](quint32 num) {
                asked << num;
                return answer->future();
            };
        }

        void giveAnswer(bool yes)
        {
            answer->addResult(yes);
            answer->finish();
        }

        FakeRadio radio;
        QTemporaryDir exports;
        std::shared_ptr<QPromise<bool>> answer;
        QList<quint32> asked;
    };

    // The radio connects while the user is asked whether to replace its database: the answer
    // "yes" comes too late, the database is open now.
    TEST_F(NodeDbRacesTest, AnImportAnsweredAfterTheNodeConnectedIsRefused)
    {
        startWith(u"[0,%1]"_s.arg(radioNum));
        const QFuture<std::optional<quint32>> importing
            = actions()->importDb(exported(radioNum), pendingAnswer());
        ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));

        connectRadio();
        const qint64 heard = rowCount(*database(), u"nodes"_s);
        ASSERT_GT(heard, 0);
        giveAnswer(true);
        EXPECT_EQ(failureOf<NodeDbFormatError>(importing), activeNode);

        EXPECT_EQ(rowCount(*database(), u"nodes"_s), heard);
        EXPECT_EQ(nodesNamed(u"Импорт"_s), 0);
        // What the radio sends next is still stored where it can be read back.
        resultOf(database()->fillFirstHeard());
        EXPECT_EQ(rowCount(*database(), u"nodes"_s), heard);
    }

    // A delete waiting its turn behind an import: the radio of that database connects before
    // the delete's turn comes, and the delete is refused.
    TEST_F(NodeDbRacesTest, ADeleteWaitingItsTurnIsRefusedOnceTheNodeConnected)
    {
        test::writeNodeDb(nodePath(radioNum), radioNum);
        test::writeNodeDb(nodePath(7), 7);
        startWith(u"[0,%1,7]"_s.arg(radioNum));
        const QFuture<std::optional<quint32>> importing
            = actions()->importDb(exported(7), pendingAnswer());
        ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
        const QFuture<void> deleting = actions()->deleteDb(radioNum);

        connectRadio();
        giveAnswer(false);
        EXPECT_EQ(resultOf(importing), std::nullopt);
        EXPECT_EQ(failureOf<NodeDbInUseError>(deleting), openDb);
        EXPECT_TRUE(QFileInfo::exists(nodePath(radioNum)));
        EXPECT_GT(rowCount(*database(), u"nodes"_s), 0);
        EXPECT_EQ(resultOf(appDb()->getSetting(NodeDbs::listKey())), u"[%1,0,7]"_s.arg(radioNum));
    }

    // The inode of the file at `path`; 0 when there is none.
    ino_t racedFileInode(const QString& path)
    {
        struct stat status { };
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
    }

    // The radio's database replaced by another switch stays open for its last work. A delete
    // leaves it alone meanwhile. An import over it does not wait out the close window: it has the
    // database closed at once and replaces the file only after that close (the closing connection
    // would otherwise write into the file and delete the new file's log by name).
    TEST_F(NodeDbRacesTest, AnImportOverAClosingDatabaseClosesItBeforeReplacingTheFile)
    {
        startWith(u"[0]"_s);
        connectRadio();
        std::shared_ptr<AppDatabase> radioDb = database();
        const qint64 heard = rowCount(*radioDb, u"nodes"_s);
        test::runTask(container->read(radioProvider)->disconnect());
        ASSERT_TRUE(test::runTask(switchNodeDb(*container, 7)).finished);
        const std::shared_ptr<NodeDbCloser> closer = container->read(nodeDbCloserProvider);
        ASSERT_TRUE(closer->retiringNums().contains(radioNum));

        EXPECT_EQ(failureOf<NodeDbInUseError>(actions()->deleteDb(radioNum)), openDb);
        // Its last work still reads what it wrote.
        EXPECT_EQ(rowCount(*radioDb, u"nodes"_s), heard);
        radioDb.reset();

        const ino_t before = racedFileInode(nodePath(radioNum));
        ASSERT_NE(before, 0u);
        // The file each close found at the database's path.
        QList<ino_t> closedOn;
        QObject::connect(closer.get(), &NodeDbCloser::closed, [&](quint32 num) {
            if (num == radioNum)
                closedOn << racedFileInode(nodePath(radioNum));
        });
        const auto yes = [](quint32) { return QtFuture::makeReadyFuture(true); };
        // The clock stands still: only the import ends the close window.
        const QFuture<std::optional<quint32>> importing
            = actions()->importDb(exported(radioNum), yes);
        ASSERT_TRUE(waitUntil([&] { return importing.isFinished(); }));
        EXPECT_EQ(resultOf(importing), std::optional<quint32>(radioNum));
        EXPECT_EQ(closedOn, QList<ino_t> { before });
        EXPECT_NE(racedFileInode(nodePath(radioNum)), before);
        EXPECT_FALSE(closer->retiringNums().contains(radioNum));

        {
            AppDatabase installed({ nodePath(radioNum), Database::Threading::CallingThread });
            EXPECT_EQ(rowCount(installed, u"nodes"_s), 1);
        }
        // Now that nothing holds the node, its database can go.
        resultOf(actions()->deleteDb(radioNum));
        EXPECT_FALSE(QFileInfo::exists(nodePath(radioNum)));
    }

    // A switch that has started (its list is being stored) counts as opening the database: a
    // delete or an import of that node is refused, and the switch then finds the files intact.
    TEST_F(NodeDbRacesTest, ADatabaseBeingOpenedIsInUse)
    {
        test::writeNodeDb(nodePath(radioNum), radioNum, { { 5, u"Пятый"_s, u"5"_s } });
        startWith(u"[0,%1]"_s.arg(radioNum));
        // The application database's thread is held up, so the switch waits in its first step.
        std::atomic<bool> release = false;
        const QFuture<void> blocking = appDb()->database().run([&release](Connection&) {
            while (!release)
                std::this_thread::sleep_for(1ms);
        });
        const std::shared_ptr<test::TaskOutcome> switching
            = test::startTask(switchNodeDb(*container, radioNum));
        const auto yes = [](quint32) { return QtFuture::makeReadyFuture(true); };
        EXPECT_EQ(failureOf<NodeDbInUseError>(actions()->deleteDb(radioNum)), openDb);
        const QFuture<std::optional<quint32>> importing
            = actions()->importDb(exported(radioNum), yes);
        release = true;
        EXPECT_EQ(failureOf<NodeDbFormatError>(importing), activeNode);
        ASSERT_TRUE(waitUntil([&] { return switching->finished; }));
        EXPECT_EQ(active(), radioNum);
        EXPECT_EQ(nodesNamed(u"Пятый"_s), 1);
        EXPECT_EQ(nodesNamed(u"Импорт"_s), 0);
    }

} // namespace
} // namespace korvane
