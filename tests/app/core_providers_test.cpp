#include "app_fixture.h"

#include "app/node_db_actions.h"
#include "app/node_db_closer.h"
#include "app/node_db_providers.h"
#include "core/common/error.h"
#include "core/radio/radio_session.h"
#include "data/nodedb/node_db_in_use_error.h"
#include "data/nodedb/node_dbs.h"

#include "data/nodedb/node_db_files.h"
#include "support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::resultOf;

    class CoreProvidersTest : public test::AppFixture {
    protected:
        void prepare() { ASSERT_TRUE(test::runTask(prepareNodeDb(*container)).finished); }

        void switchTo(quint32 nodeNum)
        {
            const test::TaskOutcome outcome = test::runTask(switchNodeDb(*container, nodeNum));
            ASSERT_TRUE(outcome.finished);
            ASSERT_FALSE(outcome.error) << test::errorText(outcome).toStdString();
        }

        std::optional<QString> stored(const QString& key)
        {
            return resultOf(appDb()->getSetting(key));
        }

        // Opens the node database in use and writes to one of its tables, so its files exist.
        void touchDatabase() { resultOf(database()->fillFirstHeard()); }

        // A node database file with its companions, as SQLite leaves them.
        void makeFiles(quint32 nodeNum)
        {
            test::writeNodeDb(nodePath(nodeNum), nodeNum);
            for (const QString& suffix : { u"-wal"_s, u"-shm"_s }) {
                QFile file(nodePath(nodeNum) + suffix);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
        }

        bool hasAnyFile(quint32 nodeNum)
        {
            for (const QString& suffix : { QString(), u"-wal"_s, u"-shm"_s, u"-journal"_s }) {
                if (QFileInfo::exists(nodePath(nodeNum) + suffix))
                    return true;
            }
            return false;
        }
    };

    // First start without a list and without old data: node 0 alone, and it is in use.
    TEST_F(CoreProvidersTest, FirstStartKeepsNodeZero)
    {
        prepare();
        EXPECT_EQ(stored(NodeDbs::listKey()), u"[0]"_s);
        EXPECT_EQ(active(), 0u);
        EXPECT_EQ(database()->path(), nodePath(0));
    }

    // The first entry of a stored list is used; anything that is not a whole 32-bit node number
    // never becomes a file name.
    TEST_F(CoreProvidersTest, StartsWithTheFirstGoodEntryOfTheStoredList)
    {
        const struct {
            const char* stored;
            quint32 active;
        } cases[] = {
            { "[305441741,7]", 305441741 },
            { "{}", 0 },
            { "[\"../x\"]", 0 },
            { "[-1, 1e20, 4294967296]", 0 },
            { "[-1, 1e20, 4294967296, 12]", 12 },
            { "[1.5, 4294967295]", 4294967295u },
            { "[9,8,7,6,5,4,3]", 9 },
            { "", 0 },
        };
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.stored);
            makeContainer();
            resultOf(appDb()->setSetting(NodeDbs::listKey(), QString::fromUtf8(testCase.stored)));
            prepare();
            EXPECT_EQ(active(), testCase.active);
            EXPECT_EQ(database()->path(), nodePath(testCase.active));
        }
        EXPECT_EQ(test::filesIn(root).filter(u".."_s), QStringList());
    }

    // A split that cannot run is journalled and node 0 is used.
    TEST_F(CoreProvidersTest, FailedPreparationFallsBackToNodeZero)
    {
        // The application database's file cannot be opened: a folder stands in its place.
        ASSERT_TRUE(QDir(root).mkpath(u"meshtastic.sqlite"_s));
        prepare();
        EXPECT_EQ(active(), 0u);
        ASSERT_FALSE(journalTexts().isEmpty());
        EXPECT_TRUE(journalTexts().last().startsWith(u"Базы нод: "_s))
            << journalTexts().last().toStdString();
    }

    // A radio reports itself: its number goes first, the switch is journalled and its database
    // is used; the same radio again changes nothing.
    TEST_F(CoreProvidersTest, SwitchMakesTheReportedNodeCurrent)
    {
        prepare();
        const std::shared_ptr<AppDatabase> before = database();
        switchTo(0x1234abcd);
        EXPECT_EQ(stored(NodeDbs::listKey()), u"[305441741,0]"_s);
        EXPECT_EQ(active(), 0x1234abcdu);
        EXPECT_EQ(journalTexts().count(u"База ноды !1234abcd"_s), 1);
        const std::shared_ptr<AppDatabase> current = database();
        EXPECT_NE(current, before);
        EXPECT_EQ(current->path(), nodePath(0x1234abcd));

        switchTo(0x1234abcd);
        EXPECT_EQ(stored(NodeDbs::listKey()), u"[305441741,0]"_s);
        EXPECT_EQ(journalTexts().count(u"База ноды !1234abcd"_s), 1);
        EXPECT_EQ(database(), current);
    }

    // Five radios push node 0 out, and its files go; a sixth pushes out the oldest radio.
    TEST_F(CoreProvidersTest, FiveRadiosEvictNodeZeroAndASixthTheOldest)
    {
        prepare();
        makeFiles(0);
        for (quint32 radio = 1; radio <= 6; ++radio) {
            SCOPED_TRACE(radio);
            switchTo(radio);
            touchDatabase();
            advance(NodeDbCloser::closeDelay + 1s);
            EXPECT_EQ(hasAnyFile(0), radio < 5);
        }
        EXPECT_EQ(stored(NodeDbs::listKey()), u"[6,5,4,3,2]"_s);
        EXPECT_FALSE(hasAnyFile(1));
        EXPECT_TRUE(hasAnyFile(2));
    }

    // A database still closing keeps its files even when its node falls off the list at once.
    TEST_F(CoreProvidersTest, DatabaseStillClosingKeepsItsFiles)
    {
        prepare();
        switchTo(1);
        touchDatabase();
        for (quint32 radio = 2; radio <= 6; ++radio)
            switchTo(radio);
        EXPECT_EQ(stored(NodeDbs::listKey()), u"[6,5,4,3,2]"_s);
        EXPECT_TRUE(QFileInfo::exists(nodePath(1)));
        // Only instances that were opened wait to close.
        EXPECT_EQ(container->read(nodeDbCloserProvider)->retiringNums(), QSet<quint32> { 1 });
    }

    // A failed deletion is journalled and the next evicted node's files still go.
    TEST_F(CoreProvidersTest, FailedDeletionIsJournalledAndTheNextGoesOn)
    {
        resultOf(appDb()->setSetting(NodeDbs::listKey(), u"[1,2,3,4,5,6,7]"_s));
        prepare();
        makeFiles(6);
        makeFiles(7);
        // A companion that cannot be removed: a folder that is not empty.
        QFile::remove(nodePath(6) + u"-wal"_s);
        ASSERT_TRUE(QDir(root).mkpath(u"node_6.sqlite-wal/inner"_s));
        switchTo(1);
        EXPECT_EQ(stored(NodeDbs::listKey()), u"[1,2,3,4,5]"_s);
        const QStringList errors = journalTexts().filter(u"Удаление базы "_s);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().startsWith(u"Удаление базы 6: "_s))
            << errors.first().toStdString();
        EXPECT_FALSE(hasAnyFile(7));
    }

    // The replaced instance finishes work started on it, then closes after the delay.
    TEST_F(CoreProvidersTest, ReplacedDatabaseClosesTenSecondsLater)
    {
        prepare();
        const std::shared_ptr<AppDatabase> first = database();
        touchDatabase();
        switchTo(7);
        advance(NodeDbCloser::closeDelay - 1s);
        EXPECT_NO_THROW(resultOf(first->fillFirstHeard()));
        QSignalSpy closed(container->read(nodeDbCloserProvider).get(), &NodeDbCloser::closed);
        advance(1s);
        ASSERT_TRUE(test::waitUntil([&] { return closed.size() == 1; }));
        EXPECT_EQ(closed.first().first().value<quint32>(), 0u);
        EXPECT_THROW(resultOf(first->fillFirstHeard()), std::exception);
    }

    // Going back to a node within the delay opens a second instance on the same file.
    TEST_F(CoreProvidersTest, SwitchingBackWithinTheDelayOpensASecondInstance)
    {
        prepare();
        switchTo(1);
        const std::shared_ptr<AppDatabase> firstOfOne = database();
        touchDatabase();
        switchTo(2);
        switchTo(1);
        const std::shared_ptr<AppDatabase> secondOfOne = database();
        EXPECT_NE(secondOfOne, firstOfOne);
        EXPECT_EQ(secondOfOne->path(), firstOfOne->path());
        EXPECT_NO_THROW(resultOf(firstOfOne->fillFirstHeard()));
        EXPECT_NO_THROW(resultOf(secondOfOne->fillFirstHeard()));
        advance(NodeDbCloser::closeDelay + 1s);
        EXPECT_NO_THROW(resultOf(secondOfOne->fillFirstHeard()));
        EXPECT_EQ(journalTexts().count(u"База ноды !00000001"_s), 2);
    }

    // Providers that watch the database follow a switch; settings stay the application's.
    TEST_F(CoreProvidersTest, StreamsFollowTheDatabaseInUse)
    {
        prepare();
        QList<bool> autoConnect;
        ProviderSubscription watching = container->listen(
            autoConnectProvider, [&](const bool& on) { autoConnect << on; }, true);
        EXPECT_EQ(autoConnect, QList<bool> { true });
        resultOf(appDb()->setSetting(autoConnectKey(), u"false"_s));
        ASSERT_TRUE(test::waitUntil([&] { return autoConnect.size() == 2; }));
        EXPECT_FALSE(autoConnect.last());

        switchTo(5);
        ASSERT_TRUE(test::waitUntil([&] { return autoConnect.size() == 3; }));
        EXPECT_FALSE(autoConnect.last());

        resultOf(database()->touchRecent(u"tcp"_s, u"10.0.0.9:4403"_s, u"Дача"_s, 5));
        ASSERT_TRUE(test::waitUntil([&] {
            const AsyncValue<QList<RecentConnection>>& recent
                = container->read(recentConnectionsProvider);
            return recent.hasValue() && recent.value().size() == 1;
        }));
        EXPECT_EQ(container->read(recentConnectionsProvider).value().first().name(), u"Дача"_s);
    }

    // The clock ticks every 10 seconds, the first time 10 seconds after its first watcher, and
    // stops when nobody watches it any more.
    TEST_F(CoreProvidersTest, ClockTicksWhileWatched)
    {
        const int before = clock.pendingTimers();
        QList<QDateTime> ticks;
        ProviderSubscription watching = container->listen(
            clockProvider, [&](const AsyncValue<QDateTime>& value) { ticks << value.valueOr({}); });
        EXPECT_TRUE(container->read(clockProvider).isLoading());
        advance(9s);
        EXPECT_TRUE(ticks.isEmpty());
        advance(1s);
        advance(10s);
        ASSERT_EQ(ticks.size(), 2);
        EXPECT_EQ(ticks.first().toMSecsSinceEpoch(), clock.now().addSecs(-10).toMSecsSinceEpoch());
        EXPECT_NE(ticks.first().timeSpec(), Qt::UTC);

        watching.reset();
        QCoreApplication::processEvents();
        EXPECT_FALSE(container->isBuilt(clockProvider));
        EXPECT_EQ(clock.pendingTimers(), before);
    }

    TEST_F(CoreProvidersTest, EndpointOfARememberedConnection)
    {
        const auto row = [](const char* kind) {
            return RecentConnection(
                { .kind = QString::fromUtf8(kind), .address = u"a"_s, .name = u"n"_s });
        };
        EXPECT_EQ(endpointOf(row("ble")), Endpoint(EndpointKind::ble, u"a"_s, u"n"_s));
        EXPECT_EQ(endpointOf(row("tcp")), Endpoint(EndpointKind::tcp, u"a"_s, u"n"_s));
        EXPECT_EQ(endpointOf(row("serial")), Endpoint(EndpointKind::serial, u"a"_s, u"n"_s));
        for (const char* bad : { "usb", "TCP", "" }) {
            SCOPED_TRACE(bad);
            EXPECT_THROW(endpointOf(row(bad)), Error);
        }
    }

    TEST_F(CoreProvidersTest, ExportNames)
    {
        const QDateTime march(QDate(2025, 3, 7), QTime(23, 59));
        const QDateTime december(QDate(987, 12, 31), QTime(0, 0));
        EXPECT_EQ(nodeDbExportName(std::nullopt, march), u"korvane-mesh-app-2025-03-07.sqlite"_s);
        EXPECT_EQ(nodeDbExportName(0, march), u"korvane-mesh-mirror-2025-03-07.sqlite"_s);
        EXPECT_EQ(
            nodeDbExportName(0x1234abcd, december), u"korvane-mesh-!1234abcd-987-12-31.sqlite"_s);
    }

    // The switch acts on the running session at once and is read again after a restart.
    TEST_F(CoreProvidersTest, AutoReconnectChoiceIsKept)
    {
        prepare();
        const std::shared_ptr<RadioSession> session = container->read(radioProvider);
        EXPECT_TRUE(session->autoReconnect());
        setAutoReconnect(*container, false);
        EXPECT_FALSE(session->autoReconnect());
        ASSERT_TRUE(test::waitUntil([&] { return stored(autoReconnectKey()) == u"false"_s; }));

        makeContainer();
        prepare();
        const std::shared_ptr<RadioSession> restarted = container->read(radioProvider);
        ASSERT_TRUE(test::waitUntil([&] { return !restarted->autoReconnect(); }));
        setAutoReconnect(*container, true);
        ASSERT_TRUE(test::waitUntil([&] { return stored(autoReconnectKey()) == u"true"_s; }));
    }

    // The data screen's actions pass the store's answers through; a success makes the list
    // read again, a failure does not.
    TEST_F(CoreProvidersTest, NodeDbActionsRefreshTheListAfterSuccessOnly)
    {
        prepare();
        switchTo(2);
        touchDatabase();
        switchTo(3);
        touchDatabase();
        int lists = 0;
        QList<quint32> listed;
        ProviderSubscription watching = container->listen(
            nodeDbListProvider, [&](const AsyncValue<QList<NodeDbEntry>>& value) {
                if (!value.hasValue())
                    return;
                ++lists;
                listed.clear();
                for (const NodeDbEntry& entry : value.value())
                    listed << entry.num;
            });
        ASSERT_TRUE(test::waitUntil([&] { return lists == 1; }));
        // Node 0's database was never opened, so it has no file and is not listed.
        EXPECT_EQ(listed, (QList<quint32> { 3, 2 }));

        const std::shared_ptr<NodeDbActions> actions = container->read(nodeDbActionsProvider);
        EXPECT_EQ(test::failureOf<NodeDbInUseError>(actions->deleteDb(3)),
            u"Открытую базу удалить нельзя"_s);
        QCoreApplication::processEvents();
        EXPECT_EQ(lists, 1);
        // Node 2's database counts as open until it has closed.
        EXPECT_EQ(test::failureOf<NodeDbInUseError>(actions->deleteDb(2)),
            u"Открытую базу удалить нельзя"_s);
        QList<quint32> closed;
        QObject::connect(container->read(nodeDbCloserProvider).get(), &NodeDbCloser::closed,
            [&closed](quint32 num) { closed << num; });
        advance(NodeDbCloser::closeDelay + 1s);
        ASSERT_TRUE(test::waitUntil([&] { return closed.contains(2); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(lists, 1);

        resultOf(actions->deleteDb(2));
        ASSERT_TRUE(test::waitUntil([&] { return listed == QList<quint32> { 3 }; }));
        EXPECT_FALSE(QFileInfo::exists(nodePath(2)));

        const QByteArray exported = resultOf(actions->exportDb(3));
        EXPECT_TRUE(exported.startsWith("SQLite format 3"));
    }

    // An import that pushes a node off the list leaves the files of a database still closing.
    TEST_F(CoreProvidersTest, ImportLeavesDatabasesStillClosingAlone)
    {
        prepare();
        switchTo(1);
        touchDatabase();
        for (quint32 radio = 2; radio <= 5; ++radio)
            switchTo(radio);
        ASSERT_EQ(stored(NodeDbs::listKey()), u"[5,4,3,2,1]"_s);

        const QString exported = dir.filePath(u"node_9.export"_s);
        test::writeNodeDb(exported, 9);
        const std::optional<quint32> installed
            = resultOf(container->read(nodeDbActionsProvider)
                           ->importDb(test::fileBytes(exported),
                               [](quint32) { return QtFuture::makeReadyFuture(true); }));
        EXPECT_EQ(installed, std::optional<quint32>(9));
        EXPECT_EQ(stored(NodeDbs::listKey()), u"[5,9,4,3,2]"_s);
        EXPECT_TRUE(QFileInfo::exists(nodePath(1)));
    }

} // namespace
} // namespace korvane
