#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>

namespace korvane::test {

// How a coroutine ended within the time allowed: not at all, normally, or with an exception.
struct TaskOutcome {
    bool finished = false;
    std::exception_ptr error;
};

// Runs the event loop until `task` has finished (at most `timeout`) and captures its exception.
// Unlike QCoro::waitFor, an exception of a Task<void> does not hang the wait.
// Starts `task` and returns its outcome, filled in when it ends; the caller drives the event loop
// (for example while advancing a VirtualClock).
std::shared_ptr<TaskOutcome> startTask(QCoro::Task<void> task);

// The default bound is as long as waitUntil's: it only ends a task that will never finish.
TaskOutcome runTask(
    QCoro::Task<void> task, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Adapts a task with a result to startTask/runTask: the result lands in `*out` when it ends
// normally. `out` must outlive the task.
template <typename T> QCoro::Task<void> storeResult(QCoro::Task<T> task, T* out)
{
    *out = co_await task;
}

// The outcome in words, for assertions: "<not finished>", "<no error>", the user text of a
// korvane::Error (prefixed "timeout: " for a TimeoutError) or "<other exception>".
QString errorText(const TaskOutcome& outcome);

} // namespace korvane::test
