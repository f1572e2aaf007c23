#pragma once

#include <QCoroTask>

#include <chrono>
#include <exception>

namespace korvane::test {

// How a coroutine ended within the time allowed: not at all, normally, or with an exception.
struct TaskOutcome {
    bool finished = false;
    std::exception_ptr error;
};

// Runs the event loop until `task` has finished (at most `timeout`) and captures its exception.
// Unlike QCoro::waitFor, an exception of a Task<void> does not hang the wait.
TaskOutcome runTask(
    QCoro::Task<void> task, std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace korvane::test
