#pragma once

// Waits of the benchmarks. Work on a database's own thread finishes its future there and posts
// nothing to this thread, so an event loop asleep until the next event may never wake for it:
// such futures are blocked on. Work that needs this thread's event loop (coroutines resuming
// here, sockets, queued signals, timers) is driven by runUntil, which sleeps between events
// (the other threads keep the processor) but wakes at least every millisecond to look again,
// and gives up after a limit instead of hanging.

#include <QFuture>

#include <chrono>
#include <functional>
#include <type_traits>

namespace korvane::bench {

// Longer than any single wait of a benchmark on a slow, shared machine.
inline constexpr std::chrono::milliseconds waitLimit { 120000 };

// The result of a future that finishes on another thread; rethrows its failure.
template <class T> T awaitFuture(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// Runs this thread's event loop until `done` holds; false when `limit` passed first.
[[nodiscard]] bool tryRunUntil(
    const std::function<bool()>& done, std::chrono::milliseconds limit = waitLimit);

// As tryRunUntil; passing the limit ends the program with a message, since a benchmark
// whose awaited work never ends has nothing left to measure.
void runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = waitLimit);

// As tryRunUntil and runUntil, but this thread never sleeps: for figures that include how soon
// it reacts to a socket or a posted event (on a loaded machine a sleeping thread wakes late).
[[nodiscard]] bool trySpinUntil(
    const std::function<bool()>& done, std::chrono::milliseconds limit = waitLimit);
void spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = waitLimit);

} // namespace korvane::bench
