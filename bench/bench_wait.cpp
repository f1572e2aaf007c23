#include "bench_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace korvane::bench {

bool tryRunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    if (done())
        return true;
    const QDeadlineTimer deadline(limit);
    // Wakes the loop for a state another thread changed without posting an event here.
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.start(std::chrono::milliseconds(1));
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    if (!tryRunUntil(done, limit))
        qFatal("A benchmark's wait did not end within %lld s", qlonglong(limit.count() / 1000));
}

} // namespace korvane::bench
