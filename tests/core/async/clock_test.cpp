#include "core/async/virtual_clock.h"

#include "support/test_support.h"

#include <QCoroTask>
#include <QPointer>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace korvane {
namespace {

    TEST(VirtualClockTest, FiresTimersInDueOrderWithNowAtEachDueTime)
    {
        VirtualClock clock;
        const QDateTime start = clock.now();
        std::vector<std::pair<int, qint64>> fired;
        auto record = [&](int id) {
            return [&, id] { fired.emplace_back(id, start.msecsTo(clock.now())); };
        };
        auto t300 = clock.singleShot(300s, record(300));
        auto t5 = clock.singleShot(5s, record(5));
        auto t60 = clock.singleShot(60s, record(60));
        auto t5b = clock.singleShot(5s, record(6)); // same instant: scheduling order

        clock.advance(299s);
        EXPECT_EQ(fired,
            (std::vector<std::pair<int, qint64>> { { 5, 5000 }, { 6, 5000 }, { 60, 60000 } }));
        EXPECT_EQ(clock.pendingTimers(), 1);
        EXPECT_EQ(clock.nextTimerIn(), 1s);
        clock.advance(1s);
        EXPECT_EQ(fired.back(), std::make_pair(300, qint64(300000)));
        EXPECT_EQ(clock.pendingTimers(), 0);
        EXPECT_FALSE(t300->isActive());
    }

    TEST(VirtualClockTest, CancelAndDestroyStopTimers)
    {
        VirtualClock clock;
        int calls = 0;
        auto cancelled = clock.singleShot(1s, [&] { ++calls; });
        cancelled->cancel();
        {
            auto dropped = clock.singleShot(1s, [&] { ++calls; });
        }
        EXPECT_EQ(clock.pendingTimers(), 0);
        clock.advance(10s);
        EXPECT_EQ(calls, 0);
        EXPECT_FALSE(cancelled->isActive());
    }

    TEST(VirtualClockTest, PeriodicTimerRepeatsAndMayCancelItself)
    {
        VirtualClock clock;
        int ticks = 0;
        TimerPtr timer;
        timer = clock.periodic(60s, [&] {
            if (++ticks == 3)
                timer.reset(); // a callback may destroy its own timer
        });
        for (int minute = 0; minute < 10; ++minute)
            clock.advance(60s);
        EXPECT_EQ(ticks, 3);
        EXPECT_EQ(clock.pendingTimers(), 0);
    }

    // A move over many periods is a jump: the periodic timer fires once, at the end of the move,
    // and its next period counts from there; single-shot timers on the way still fire at their
    // own times. Moves of up to one period change nothing.
    TEST(VirtualClockTest, APeriodicTimerFiresOnceForAMoveOverMissedPeriods)
    {
        struct Case {
            const char* name;
            std::chrono::milliseconds move;
            std::vector<qint64> firedAt; // ms since the start
            std::chrono::milliseconds nextIn; // from the end of the move to the next firing
        };
        const Case cases[] = {
            { "one period", 60s, { 60000 }, 60s },
            { "just short of two periods", 119999ms, { 60000 }, 1ms },
            { "two periods", 120s, { 120000 }, 60s },
            { "21 hours", 21h, { 75600000 }, 60s },
            { "348 days", 348 * 24h, { 30067200000 }, 60s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            VirtualClock clock;
            std::vector<qint64> fired;
            std::optional<qint64> shot;
            TimerPtr periodic = clock.periodic(60s, [&] { fired.push_back(clock.monotonicMs()); });
            TimerPtr single = clock.singleShot(90s, [&] { shot = clock.monotonicMs(); });
            clock.advance(c.move);
            EXPECT_EQ(fired, c.firedAt);
            EXPECT_EQ(shot, c.move >= 90s ? std::optional<qint64>(90000) : std::nullopt);
            clock.advance(c.nextIn - 1ms);
            EXPECT_EQ(fired.size(), c.firedAt.size());
            clock.advance(1ms);
            EXPECT_EQ(fired.size(), c.firedAt.size() + 1);
        }
    }

    TEST(VirtualClockTest, TimerScheduledByCallbackFiresWithinSameAdvance)
    {
        VirtualClock clock;
        std::vector<qint64> at;
        TimerPtr second;
        auto first = clock.singleShot(5s, [&] {
            at.push_back(clock.monotonicMs());
            second = clock.singleShot(5s, [&] { at.push_back(clock.monotonicMs()); });
        });
        clock.advance(10s);
        EXPECT_EQ(at, (std::vector<qint64> { 5000, 10000 }));
    }

    TEST(VirtualClockTest, HandleOutlivingClockIsHarmless)
    {
        TimerPtr timer;
        {
            VirtualClock clock;
            timer = clock.singleShot(1s, [] {});
        }
        EXPECT_FALSE(timer->isActive());
        timer->cancel();
        timer.reset();
    }

    QCoro::Task<void> sleeper(Clock& clock, QPointer<QObject> owner, std::vector<int>& steps)
    {
        steps.push_back(1);
        co_await clock.sleep(5s);
        if (!owner)
            co_return;
        steps.push_back(2);
        co_await clock.sleep(300s);
        if (!owner)
            co_return;
        steps.push_back(3);
    }

    TEST(VirtualClockTest, AwaitableSleepRunsLongWaitsInstantlyAndRechecksOwner)
    {
        VirtualClock clock;
        std::vector<int> steps;
        auto owner = std::make_unique<QObject>();
        auto task = sleeper(clock, owner.get(), steps);
        EXPECT_EQ(steps, (std::vector<int> { 1 }));
        clock.advance(5s);
        EXPECT_EQ(steps, (std::vector<int> { 1, 2 }));
        owner.reset();
        clock.advance(300s);
        EXPECT_EQ(steps, (std::vector<int> { 1, 2 }));
        EXPECT_TRUE(task.isReady());
    }

    TEST(SystemClockTest, SingleShotAndSleepUseTheEventLoop)
    {
        Clock& clock = Clock::system();
        bool fired = false;
        auto timer = clock.singleShot(10ms, [&] { fired = true; });
        EXPECT_TRUE(timer->isActive());
        ASSERT_TRUE(test::waitUntil([&] { return fired; }));

        bool woke = false;
        auto nap = [&]() -> QCoro::Task<void> {
            co_await clock.sleep(10ms);
            woke = true;
        };
        auto task = nap();
        EXPECT_FALSE(woke);
        ASSERT_TRUE(test::waitUntil([&] { return woke; }));
        EXPECT_TRUE(task.isReady());
    }

    // The real clock after its event loop stood still for several periods (a long task; a wall
    // clock jump such as a system suspend moves no timer at all): the periodic timer fires once,
    // and the next firing comes a whole period after it, not at once to catch up.
    TEST(SystemClockTest, APeriodicTimerThatMissedPeriodsFiresOnce)
    {
        Clock& clock = Clock::system();
        constexpr qint64 period = 20;
        std::vector<qint64> fired;
        TimerPtr timer = clock.periodic(
            std::chrono::milliseconds(period), [&] { fired.push_back(clock.monotonicMs()); });
        const qint64 started = clock.monotonicMs();
        // The loop is held for five periods and more.
        while (clock.monotonicMs() - started < 6 * period)
            QThread::msleep(1);
        ASSERT_TRUE(test::waitUntil([&] { return fired.size() >= 2; }));
        EXPECT_GE(fired[1] - fired[0], period - 1) << "missed periods were fired one after another";
    }

    TEST(SystemClockTest, CallbackMayDestroyItsOwnTimer)
    {
        TimerPtr timer;
        int calls = 0;
        timer = Clock::system().periodic(5ms, [&] {
            ++calls;
            timer.reset();
        });
        ASSERT_TRUE(test::waitUntil([&] { return calls == 1 && !timer; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
    }

} // namespace
} // namespace korvane
