#pragma once

#include "core/async/clock.h"

#include <map>
#include <optional>

namespace korvane {

// A clock that only moves when told to. advance() fires every timer that falls due, in time
// order, with now() set to each timer's due time, and delivers posted Qt events after each
// callback so that queued work triggered by a timer runs before the next one. A move is a jump,
// as after a stalled event loop: a periodic timer that would fall due more than once in it fires
// once, at the end of the move, and its next period counts from there (so moving a day costs
// one heartbeat, not thousands). Used by tests and benchmarks so that waits of seconds or
// minutes take no real time; a test that wants every period steps through them. Single-threaded.
class KORVANE_APP_EXPORT VirtualClock final : public Clock {
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    ~VirtualClock() override;

    QDateTime now() const override;
    qint64 monotonicMs() const override;
    TimerPtr singleShot(std::chrono::milliseconds delay, std::function<void()> callback) override;
    TimerPtr periodic(std::chrono::milliseconds interval, std::function<void()> callback) override;

    // Moves time forward by `by`, firing everything due on the way (a periodic timer at most
    // once when more than one of its periods passes).
    void advance(std::chrono::milliseconds by);
    // Jumps to the next due timer and fires it (and everything due at the same instant);
    // false when no timer is pending.
    bool advanceToNextTimer();
    // Timers scheduled and not yet fired or cancelled.
    int pendingTimers() const;
    // Time until the next timer is due.
    std::optional<std::chrono::milliseconds> nextTimerIn() const;

    struct Core;

private:
    void fireDue(qint64 until);
    std::shared_ptr<Core> m_core;
};

} // namespace korvane
