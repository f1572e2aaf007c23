#pragma once

#include "korvane_app_export.h"

#include <QDateTime>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace korvane {

// One scheduled callback of a Clock. Destroying the handle cancels the timer, so an owner that
// keeps its timers as members can never be called back after it is gone.
class KORVANE_APP_EXPORT Timer {
public:
    virtual ~Timer();
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

using TimerPtr = std::unique_ptr<Timer>;

// Source of time and timers for all waiting in the application. The real clock runs on QTimer in
// the calling thread's event loop; tests use VirtualClock so that long waits run instantly.
// Callbacks run on the thread that scheduled them. A callback may destroy its own Timer.
class KORVANE_APP_EXPORT Clock {
public:
    virtual ~Clock();

    // Wall-clock time, UTC.
    virtual QDateTime now() const = 0;
    // Milliseconds on a steady clock; only differences are meaningful.
    virtual qint64 monotonicMs() const = 0;

    virtual TimerPtr singleShot(std::chrono::milliseconds delay, std::function<void()> callback)
        = 0;
    virtual TimerPtr periodic(std::chrono::milliseconds interval, std::function<void()> callback)
        = 0;

    // Awaitable pause: `co_await clock.sleep(5s);`. The timer lives in the awaiting coroutine's
    // frame; after resuming, the caller must re-check that its owner is still alive.
    class SleepAwaiter {
    public:
        SleepAwaiter(Clock& clock, std::chrono::milliseconds delay)
            : m_clock(clock)
            , m_delay(delay)
        {
        }
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            m_timer = m_clock.singleShot(m_delay, [handle] { handle.resume(); });
        }
        void await_resume() noexcept { }

    private:
        Clock& m_clock;
        std::chrono::milliseconds m_delay;
        TimerPtr m_timer;
    };

    SleepAwaiter sleep(std::chrono::milliseconds delay) { return SleepAwaiter(*this, delay); }

    // The process-wide real clock.
    static Clock& system();
};

// Real time on QTimer (precise timers) and QDateTime/steady_clock.
class KORVANE_APP_EXPORT SystemClock final : public Clock {
public:
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    TimerPtr singleShot(std::chrono::milliseconds delay, std::function<void()> callback) override;
    TimerPtr periodic(std::chrono::milliseconds interval, std::function<void()> callback) override;
};

} // namespace korvane
