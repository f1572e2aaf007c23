#include "core/async/virtual_clock.h"

#include "support/test_support.h"

#include <QCoroTask>
#include <QPointer>

#include <gtest/gtest.h>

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
        clock.advance(10min);
        EXPECT_EQ(ticks, 3);
        EXPECT_EQ(clock.pendingTimers(), 0);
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
