#include "database_fixture.h"
#include "live_query_waits.h"
#include "schema_fixtures.h"

#include "data/database/app_database.h"
#include "data/database/live_query.h"

#include <QElapsedTimer>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::await;
    using test::waitForResult;
    using Threading = Database::Threading;

    // The number of settings rows: a query that reads app_settings only.
    std::unique_ptr<LiveQuery<qint64>> countSettings(Database& db)
    {
        return std::make_unique<LiveQuery<qint64>>(
            db, QSet<QString> { u"app_settings"_s }, [](Connection& connection) {
                return connection.selectValue(u"SELECT count(*) FROM app_settings"_s)->integer();
            });
    }

    // As countSettings, but once `armed` each run waits for `mayEnd` before it reads.
    std::unique_ptr<LiveQuery<qint64>> slowCountSettings(
        Database& db, const std::atomic<bool>& armed, QSemaphore& mayEnd)
    {
        return std::make_unique<LiveQuery<qint64>>(
            db, QSet<QString> { u"app_settings"_s }, [&armed, &mayEnd](Connection& connection) {
                if (armed)
                    mayEnd.tryAcquire(1, 30000);
                return connection.selectValue(u"SELECT count(*) FROM app_settings"_s)->integer();
            });
    }

    QFuture<qint64> addSetting(Database& db, const QString& key)
    {
        return db.upsert(AppSettingsTable(), AppSettingsCompanion::insert(key, u"1"_s),
            { &AppSettingsTable::key });
    }

    // Counts the emissions of a signal without arguments (or ignoring them).
    template <class Signal> std::shared_ptr<int> counter(LiveQueryHandle* query, Signal signal)
    {
        auto count = std::make_shared<int>(0);
        QObject::connect(query, signal, query, [count] { ++*count; });
        return count;
    }

    class LiveQueryTest : public test::DatabaseFixture { };

    TEST_F(LiveQueryTest, RunsOnlyOnceListenedTo)
    {
        Database& db = openWithSchema();
        await(addSetting(db, u"a"_s));

        struct Case {
            const char* name;
            std::function<void(LiveQuery<qint64>&, QObject& context, QList<qint64>& seen)> listen;
        };
        const Case cases[] = {
            { "start", [](LiveQuery<qint64>& query, QObject&, QList<qint64>&) { query.start(); } },
            { "subscribe",
                [](LiveQuery<qint64>& query, QObject& context, QList<qint64>& seen) {
                    query.subscribe(&context, [&seen](qint64 count) { seen.append(count); });
                } },
            { "signal connection",
                [](LiveQuery<qint64>& query, QObject& context, QList<qint64>& seen) {
                    QObject::connect(&query, &LiveQueryHandle::resultChanged, &context,
                        [&seen, &query] { seen.append(query.result()); });
                } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto query = countSettings(db);
            test::settleAnnouncements(db);
            EXPECT_EQ(query->runCount(), 0);
            EXPECT_FALSE(query->hasResult());

            QObject context;
            QList<qint64> seen;
            c.listen(*query, context, seen);
            EXPECT_TRUE(test::waitUntil([&] { return query->hasResult(); }));
            EXPECT_EQ(query->result(), 1);
            EXPECT_EQ(query->runCount(), 1);
            // start() alone has no listener to call.
            EXPECT_EQ(
                seen, std::string_view(c.name) == "start" ? QList<qint64>() : QList<qint64> { 1 });

            // A later subscriber gets the current result at once, without another run.
            QList<qint64> late;
            query->subscribe(&context, [&late](qint64 count) { late.append(count); });
            EXPECT_TRUE(test::waitUntil([&] { return !late.isEmpty(); }));
            EXPECT_EQ(late, QList<qint64> { 1 });
            EXPECT_EQ(query->runCount(), 1);
        }
    }

    TEST_F(LiveQueryTest, RunsAgainAfterCommittedWritesToItsTablesOnly)
    {
        Database& db = openWithSchema();
        auto query = countSettings(db);
        auto changes = counter(query.get(), &LiveQueryHandle::resultChanged);
        waitForResult(*query);

        struct Step {
            const char* name;
            std::function<void()> write;
            int runs;
            qint64 result;
        };
        const Step steps[] = {
            { "insert", [&] { await(addSetting(db, u"a"_s)); }, 1, 1 },
            { "write to another table",
                [&] { await(db.insert(NodesTable(), NodesCompanion { .num = 1 })); }, 0, 1 },
            { "rolled back",
                [&] {
                    EXPECT_THROW(await(db.transaction([](Connection& connection) {
                        connection.insert(
                            AppSettingsTable(), AppSettingsCompanion::insert(u"b"_s, u"2"_s));
                        throw std::runtime_error("abandon");
                    })),
                        std::runtime_error);
                },
                0, 1 },
            { "statement that changes no row",
                [&] { await(db.execute(u"DELETE FROM app_settings WHERE key = 'none'"_s)); }, 0,
                1 },
            { "two writes in one transaction",
                [&] {
                    await(db.transaction([](Connection& connection) {
                        connection.insert(
                            AppSettingsTable(), AppSettingsCompanion::insert(u"c"_s, u"3"_s));
                        connection.insert(
                            AppSettingsTable(), AppSettingsCompanion::insert(u"d"_s, u"4"_s));
                    }));
                },
                1, 3 },
            { "batch of both tables",
                [&] {
                    Batch batch;
                    batch.insert(NodesTable(), NodesCompanion { .num = 2 });
                    batch.deleteWhere(AppSettingsTable(),
                        SqlExpression::equal(SqlExpression::column(AppSettingsTable::key),
                            SqlExpression::value(u"d"_s)));
                    await(db.batch(std::move(batch)));
                },
                1, 2 },
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            const int runsBefore = query->runCount();
            step.write();
            test::settle(db, *query);
            EXPECT_EQ(query->runCount() - runsBefore, step.runs);
            EXPECT_EQ(query->result(), step.result);
        }
        // Every run above found a new count, so each was announced once.
        EXPECT_EQ(*changes, 4);
    }

    TEST_F(LiveQueryTest, WritesOfOneTurnCauseOneRun)
    {
        struct Case {
            Threading threading;
            int maxRuns;
        };
        // On the calling thread every announcement is queued before the loop turns, so exactly
        // one run follows; on a thread of its own the announcements may straddle one run.
        for (const Case c :
            { Case { Threading::CallingThread, 1 }, Case { Threading::OwnThread, 2 } }) {
            SCOPED_TRACE(int(c.threading));
            Database db({ filePath(u"turn%1.sqlite"_s.arg(int(c.threading))), c.threading,
                [](Connection& connection) { DatabaseSchema().createAll(connection); } });
            auto query = countSettings(db);
            waitForResult(*query);
            const int runsBefore = query->runCount();

            QFuture<qint64> last;
            for (int i = 0; i < 100; ++i)
                last = addSetting(db, u"key%1"_s.arg(i));
            await(last);
            waitForResult<qint64>(*query, [](qint64 count) { return count == 100; });
            test::settle(db, *query);
            EXPECT_GE(query->runCount() - runsBefore, 1);
            EXPECT_LE(query->runCount() - runsBefore, c.maxRuns);
        }
    }

    TEST_F(LiveQueryTest, ResultsArriveInOrderWhileWritesKeepComing)
    {
        Database& db = openWithSchema();
        auto query = countSettings(db);
        QObject context;
        QList<qint64> seen;
        query->subscribe(&context, [&seen](qint64 count) { seen.append(count); });
        waitForResult(*query);

        // Writes spread over many turns, some of them while a run is in flight.
        for (int i = 0; i < 200; ++i) {
            addSetting(db, u"key%1"_s.arg(i));
            if (i % 7 == 0)
                QCoreApplication::processEvents();
        }
        waitForResult<qint64>(*query, [](qint64 count) { return count == 200; });
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen.last(), 200);
        for (int i = 1; i < seen.size(); ++i)
            EXPECT_LT(seen[i - 1], seen[i]) << "delivery " << i;
    }

    // The queries that one write sets going announce their results in one turn of the event
    // loop, however much longer one of them takes than another: a screen that shows both
    // changes once, in one frame.
    TEST_F(LiveQueryTest, ResultsOfOneWriteAreAnnouncedTogether)
    {
        Database& db = openWithSchema();
        std::atomic<bool> armed = false;
        QSemaphore slowMayEnd;
        // Made first, so that its runs come first on the database's thread.
        auto quick = countSettings(db);
        auto slow = slowCountSettings(db, armed, slowMayEnd);
        QObject context;
        QStringList events;
        quick->subscribe(&context, [&](qint64) {
            if (!armed)
                return;
            events << u"quick"_s;
            QMetaObject::invokeMethod(
                &context, [&events] { events << u"next turn"_s; }, Qt::QueuedConnection);
        });
        slow->subscribe(&context, [&](qint64) {
            if (armed)
                events << u"slow"_s;
        });
        waitForResult(*quick);
        waitForResult(*slow);

        armed = true;
        addSetting(db, u"a"_s);
        // The quick run is back (its result is there to read) while the slow one still runs.
        ASSERT_TRUE(test::waitUntil([&] { return quick->hasResult() && quick->result() == 1; }));
        slowMayEnd.release();
        ASSERT_TRUE(test::waitUntil([&] { return events.contains(u"next turn"_s); }));
        EXPECT_EQ(events, (QStringList { u"quick"_s, u"slow"_s, u"next turn"_s }));
        EXPECT_EQ(slow->result(), 1);
    }

    // The last query of a write that is still running closes or goes, and in the same turn one of
    // the two whose results are back goes too (the results are announced on the next turn): the
    // other still announces its result and is no longer busy.
    TEST_F(LiveQueryTest, ResultsOfAWriteAreAnnouncedWhicheverOfItsQueriesGo)
    {
        Database& db = openWithSchema();
        const struct {
            const char* name;
            bool slowDestroyed;
            bool firstGoes;
        } cases[] = {
            { "slow closed, first goes", false, true },
            { "slow closed, second goes", false, false },
            { "slow destroyed, first goes", true, true },
            { "slow destroyed, second goes", true, false },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            std::atomic<bool> armed = false;
            QSemaphore slowMayEnd;
            std::unique_ptr<LiveQuery<qint64>> quick[] = { countSettings(db), countSettings(db) };
            auto slow = slowCountSettings(db, armed, slowMayEnd);
            const qint64 before = waitForResult(*quick[0]);
            waitForResult(*quick[1]);
            waitForResult(*slow);

            armed = true;
            addSetting(db, QString::fromUtf8(c.name));
            ASSERT_TRUE(test::waitUntil([&] {
                return quick[0]->result() == before + 1 && quick[1]->result() == before + 1;
            }));
            const int remaining = c.firstGoes ? 1 : 0;
            auto changes = counter(quick[remaining].get(), &LiveQueryHandle::resultChanged);
            if (c.slowDestroyed)
                slow.reset();
            else
                slow->close();
            quick[1 - remaining].reset();
            slowMayEnd.release();

            // Posted after the announcement, on the same thread: it comes after it.
            bool nextTurn = false;
            QObject context;
            QMetaObject::invokeMethod(
                &context, [&nextTurn] { nextTurn = true; }, Qt::QueuedConnection);
            ASSERT_TRUE(test::waitUntil([&] { return nextTurn; }));
            EXPECT_EQ(*changes, 1);
            EXPECT_FALSE(quick[remaining]->isBusy());
            EXPECT_EQ(quick[remaining]->result(), before + 1);
            // The slow run is over before its semaphore goes.
            test::settleAnnouncements(db);
        }
    }

    // 100 commits one after the other, each announced on its own: the runs are coalesced to one
    // per interval while they keep coming, and the last delivered result is the final state.
    TEST_F(LiveQueryTest, BurstOfCommitsIsCoalesced)
    {
        Database& db = openWithSchema();
        auto query = countSettings(db);
        QObject context;
        QList<qint64> seen;
        query->subscribe(&context, [&seen](qint64 count) { seen.append(count); });
        waitForResult(*query);
        const int runsBefore = query->runCount();

        QElapsedTimer burst;
        burst.start();
        for (int i = 0; i < 100; ++i) {
            await(addSetting(db, u"key%1"_s.arg(i)));
            QCoreApplication::processEvents();
        }
        const qint64 burstMs = burst.elapsed();
        waitForResult<qint64>(*query, [](qint64 count) { return count == 100; });
        test::settle(db, *query);

        const int runs = query->runCount() - runsBefore;
        EXPECT_GE(runs, 1);
        // One run per interval of the burst, the first and the final one. The burst's own length
        // is the scale: on a machine that spends longer than an interval on each commit there is
        // nothing to coalesce, and a bound such as "fewer runs than commits" would fail there.
        EXPECT_LE(runs, burstMs / LiveQueryHandle::coalesceIntervalMs + 2) << burstMs << " ms";
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen.last(), 100);
        for (int i = 1; i < seen.size(); ++i)
            EXPECT_LT(seen[i - 1], seen[i]) << "delivery " << i;

        // After a quiet spell a write is seen without waiting for the interval.
        test::waitUntil([] { return false; },
            std::chrono::milliseconds(2 * LiveQueryHandle::coalesceIntervalMs));
        const int quietRuns = query->runCount();
        await(addSetting(db, u"late"_s));
        test::settleAnnouncements(db);
        EXPECT_EQ(query->runCount(), quietRuns + 1);
        EXPECT_TRUE(test::waitUntil([&] { return query->result() == 101; }));
    }

    TEST_F(LiveQueryTest, EqualResultIsNotAnnouncedAgain)
    {
        Database& db = openWithSchema();
        await(addSetting(db, u"a"_s));
        auto query = countSettings(db);
        auto changes = counter(query.get(), &LiveQueryHandle::resultChanged);
        waitForResult(*query);
        await(addSetting(db, u"a"_s)); // the upsert rewrites the same row
        test::settle(db, *query);
        EXPECT_EQ(query->runCount(), 2);
        EXPECT_EQ(*changes, 1);
    }

    TEST_F(LiveQueryTest, StopsWhenClosedOrWhenItsDatabaseGoes)
    {
        Database& db = openWithSchema();
        auto query = countSettings(db);
        auto closed = counter(query.get(), &LiveQueryHandle::closed);
        auto changes = counter(query.get(), &LiveQueryHandle::resultChanged);
        waitForResult(*query);

        query->close();
        EXPECT_EQ(*closed, 1);
        EXPECT_FALSE(query->isActive());
        await(addSetting(db, u"a"_s));
        test::settle(db, *query);
        EXPECT_EQ(query->runCount(), 1);
        EXPECT_EQ(*changes, 1);
        query->start();
        QCoreApplication::processEvents();
        EXPECT_EQ(query->runCount(), 1);

        // Destroyed with a run in flight: the run's end finds nobody.
        {
            auto inFlight = countSettings(db);
            inFlight->start();
            EXPECT_TRUE(test::waitUntil([&] { return inFlight->runCount() == 1; }));
        }
        test::settleAnnouncements(db);

        // Its database closed or destroyed: it ends without reporting an error.
        auto orphan = countSettings(db);
        auto orphanClosed = counter(orphan.get(), &LiveQueryHandle::closed);
        auto orphanFailed = counter(orphan.get(), &LiveQueryHandle::failed);
        waitForResult(*orphan);
        await(db.close());
        m_db.reset();
        EXPECT_EQ(*orphanClosed, 1);
        EXPECT_EQ(*orphanFailed, 0);
        EXPECT_TRUE(orphan->isClosed());
    }

    TEST_F(LiveQueryTest, FailedRunKeepsThePreviousResult)
    {
        Database& db = openWithSchema();
        await(db.insert(NodesTable(), NodesCompanion { .num = 1 }));
        auto query = std::make_unique<LiveQuery<QList<Node>>>(
            db, QSet<QString> { u"nodes"_s }, [](Connection& connection) {
                return connection.select(u"SELECT * FROM nodes ORDER BY num"_s, {},
                    [](const ResultRow& row) { return NodesTable().map(row); });
            });
        QStringList failures;
        QObject::connect(query.get(), &LiveQueryHandle::failed, query.get(),
            [&failures](const QString& message) { failures.append(message); });
        EXPECT_EQ(waitForResult(*query).size(), 1);

        await(db.execute(u"INSERT INTO nodes (num, last_heard) VALUES (2, 'вчера')"_s));
        ASSERT_TRUE(test::waitUntil([&] { return !failures.isEmpty(); }));
        EXPECT_TRUE(
            query->errorMessage().startsWith(u"Не удалось прочитать поле nodes.last_heard"_s))
            << query->errorMessage().toStdString();
        EXPECT_EQ(failures, QStringList { query->errorMessage() });
        EXPECT_EQ(query->result().size(), 1);

        await(db.execute(u"UPDATE nodes SET last_heard = NULL WHERE num = 2"_s));
        EXPECT_EQ(waitForResult<QList<Node>>(
                      *query, [](const QList<Node>& nodes) { return nodes.size() == 2; })
                      .size(),
            2);
        EXPECT_TRUE(query->errorMessage().isEmpty());
    }

    TEST_F(LiveQueryTest, OpeningMigrationWakesNoQuery)
    {
        const QString path = filePath();
        test::writeFixture(path,
            test::schemaVersion5() + test::additionsUpTo(11)
                + QStringList { u"INSERT INTO nodes (num, latitude, longitude) VALUES (1, 2, 3)"_s },
            11);
        AppDatabase db({ path, Threading::OwnThread });
        auto nodes = db.watchNodes(true);
        EXPECT_EQ(waitForResult(*nodes).value(0).mirrorLat(), 2.0);
        test::settle(db.database(), *nodes);
        EXPECT_EQ(nodes->runCount(), 1);
    }

} // namespace
} // namespace korvane
