#pragma once

#include <QObject>

#include <coroutine>
#include <optional>
#include <utility>

namespace korvane {

// A coroutine waiting for the first of several events (a socket signal, a time limit, an abort).
// The first settle() wins and later ones are ignored. The awaiting coroutine is resumed from the
// event queue, never inside settle(), so a signal handler or destructor that settles the wait
// returns before the coroutine runs on. Live only inside the awaiting coroutine's frame; use
// context() as the receiver of the connections that settle it, so they end with the wait.
template <typename T> class PendingWait {
public:
    PendingWait() = default;
    PendingWait(const PendingWait&) = delete;
    PendingWait& operator=(const PendingWait&) = delete;

    QObject* context() { return &m_context; }
    bool isSettled() const { return m_value.has_value(); }

    void settle(T value)
    {
        if (m_value)
            return;
        m_value.emplace(std::move(value));
        if (auto handle = std::exchange(m_handle, {})) {
            QMetaObject::invokeMethod(
                &m_context, [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }

    auto operator co_await() noexcept
    {
        struct Awaiter {
            PendingWait& wait;
            bool await_ready() const noexcept { return wait.m_value.has_value(); }
            void await_suspend(std::coroutine_handle<> handle) noexcept { wait.m_handle = handle; }
            T await_resume() { return std::move(*wait.m_value); }
        };
        return Awaiter { *this };
    }

private:
    QObject m_context;
    std::optional<T> m_value;
    std::coroutine_handle<> m_handle;
};

} // namespace korvane
