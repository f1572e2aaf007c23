/*
 * One loop serves both kinds of wait: it alternates between testing the condition and processing
 * the calling thread's events, and a flag picks whether a pass sleeps. The try forms return its
 * verdict; the others abort on false.
 */
#include "bench_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <optional>

namespace korvane::bench {

namespace {

    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit, bool sleep)
    {
        if (done())
            return true;
        const QDeadlineTimer deadline(limit);
        // Wakes a sleeping loop for a state another thread changed without posting an event here.
        std::optional<QTimer> poll;
        if (sleep) {
            poll.emplace();
            poll->setTimerType(Qt::PreciseTimer);
            poll->start(std::chrono::milliseconds(1));
        }
        // The condition is tested before the deadline, so work finished during a last, late pass
        // still counts as success.
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            // The sleeping pass has no time limit of its own: without the poll timer's ticks a
            // quiet loop would never reach the deadline check.
            if (sleep)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            else
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    void orEnd(bool ended, std::chrono::milliseconds limit)
    {
        // Whole seconds, rounded down: 120000 ms prints 120, 1500 ms prints 1.
        if (!ended)
            qFatal("A benchmark's wait did not end within %lld s", qlonglong(limit.count() / 1000));
    }

} // namespace

bool tryRunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return waitUntil(done, limit, true);
}

void runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    orEnd(tryRunUntil(done, limit), limit);
}

bool trySpinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return waitUntil(done, limit, false);
}

void spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    orEnd(trySpinUntil(done, limit), limit);
}

} // namespace korvane::bench
