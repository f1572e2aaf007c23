#include "core/async/run_on.h"
#include "core/async/when_finished.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QFutureInterface>
#include <QPromise>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace korvane {
namespace {

    struct Outcome {
        int calls = 0;
        std::optional<std::thread::id> thread;
        int resultCount = -1;
        bool canceled = false;
    };

    TEST(WhenFinishedTest, EachEndReachesTheContextThreadOnce)
    {
        QThreadPool pool;
        const struct {
            const char* name;
            std::function<QFuture<int>()> start;
            int resultCount;
            bool canceled;
        } cases[] = {
            { "a result", [&] { return runOn(pool, [] { return 7; }); }, 1, false },
            { "a failure",
                [&] { return runOn(pool, []() -> int { throw std::runtime_error("no"); }); }, 0,
                true },
            { "a promise dropped unfinished",
                [&] {
                    auto promise = std::make_shared<QPromise<int>>();
                    QFuture<int> future = promise->future();
                    promise->start();
                    pool.start([promise]() mutable { promise.reset(); });
                    return future;
                },
                0, true },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            QObject context;
            Outcome outcome;
            whenFinished(c.start(), &context, [&](const QFuture<int>& done) {
                ++outcome.calls;
                outcome.thread = std::this_thread::get_id();
                outcome.resultCount = done.resultCount();
                outcome.canceled = done.isCanceled();
            });
            ASSERT_TRUE(test::waitUntil([&] { return outcome.calls > 0; }));
            pool.waitForDone();
            QCoreApplication::processEvents();
            EXPECT_EQ(outcome.calls, 1);
            EXPECT_EQ(outcome.thread, std::this_thread::get_id());
            EXPECT_EQ(outcome.resultCount, c.resultCount);
            EXPECT_EQ(outcome.canceled, c.canceled);
        }
    }

    TEST(WhenFinishedTest, NothingIsCalledOnceTheContextIsGone)
    {
        QPromise<int> promise;
        promise.start();
        int calls = 0;
        {
            QObject context;
            whenFinished(promise.future(), &context, [&](const QFuture<int>&) { ++calls; });
        }
        promise.addResult(1);
        promise.finish();
        QObject later;
        bool laterHeard = false;
        whenFinished(promise.future(), &later, [&](const QFuture<int>&) { laterHeard = true; });
        ASSERT_TRUE(test::waitUntil([&] { return laterHeard; }));
        EXPECT_EQ(calls, 0);
    }

    // QPromise::finish() marks the future finished, then runs the continuation it finds. This
    // stands still between the two steps, as a busy machine may hold the finishing thread there,
    // and attaches the continuation in between: Qt's own then() runs it twice, and the second run
    // crashes on its promise moved away by the first.
    struct SteppedFinish : QFutureInterface<int> {
        void markFinished() { QFutureInterfaceBase::reportFinished(); }
        void runFoundContinuation() { runContinuation(); }
    };

    TEST(WhenFinishedTest, AFutureFinishedWhileItsContinuationIsAttachedIsHeardOnce)
    {
        SteppedFinish finishing;
        finishing.reportStarted();
        finishing.reportResult(7);
        finishing.markFinished();
        QObject context;
        int calls = 0;
        int result = 0;
        whenFinished(finishing.future(), &context, [&](const QFuture<int>& done) {
            ++calls;
            result = done.result();
        });
        finishing.runFoundContinuation();
        ASSERT_TRUE(test::waitUntil([&] { return calls > 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(result, 7);
    }

} // namespace
} // namespace korvane
