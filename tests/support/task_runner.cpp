#include "support/task_runner.h"

#include "support/test_support.h"

#include "core/common/error.h"
#include "core/transport/transport_error.h"

#include <memory>

namespace korvane::test {

namespace {

    // Owns the task, so the wait may give up without leaving a frame that points at the stack.
    QCoro::Task<void> capture(QCoro::Task<void> task, std::shared_ptr<TaskOutcome> outcome)
    {
        try {
            co_await task;
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->finished = true;
    }

} // namespace

std::shared_ptr<TaskOutcome> startTask(QCoro::Task<void> task)
{
    auto outcome = std::make_shared<TaskOutcome>();
    capture(std::move(task), outcome);
    return outcome;
}

TaskOutcome runTask(QCoro::Task<void> task, std::chrono::milliseconds timeout)
{
    auto outcome = startTask(std::move(task));
    waitUntil([&] { return outcome->finished; }, timeout);
    return *outcome;
}

QString errorText(const TaskOutcome& outcome)
{
    if (!outcome.finished)
        return QStringLiteral("<not finished>");
    if (!outcome.error)
        return QStringLiteral("<no error>");
    try {
        std::rethrow_exception(outcome.error);
    } catch (const TimeoutError& e) {
        return QStringLiteral("timeout: ") + e.message();
    } catch (const Error& e) {
        return e.message();
    } catch (...) {
        return QStringLiteral("<other exception>");
    }
}

} // namespace korvane::test
