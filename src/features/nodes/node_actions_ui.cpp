/*
 * Runs a node command to its end and reports the outcome in one toast. The runNodeAction overloads
 * share one coroutine, which reduces each result type to confirmed or not through
 * nodeActionConfirmed and lets nodeActionToastText choose the words.
 */
#include "features/nodes/node_actions_ui.h"

#include "core/common/error.h"
#include "core/radio/delivery_status.h"
#include "ui/kit/toasts.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Awaits a node command, whatever it returns, and shows its one toast.
    template <class Result>
    QCoro::Task<void> runNodeCommand(QCoro::Task<Result> action, QString successText)
    {
        std::exception_ptr error;
        bool confirmed = false;
        try {
            confirmed = nodeActionConfirmed(co_await std::move(action));
        } catch (...) {
            // The exception is kept for the toast and goes no further, so the caller's task ends
            // normally.
            error = std::current_exception();
        }
        if (Toasts* toasts = Toasts::instance())
            toasts->show(nodeActionToastText(error, confirmed, successText), ToastKind::Info,
                std::function<void()>());
    }

} // namespace

bool nodeActionConfirmed(bool result) { return result; }

bool nodeActionConfirmed(const DeliveryResult& result)
{
    // Any status other than acked counts as not confirmed.
    return result.status() == DeliveryStatus::acked;
}

bool nodeActionConfirmed(const TracerouteSent& result)
{
    return nodeActionConfirmed(result.second);
}

QString nodeActionToastText(
    const std::exception_ptr& error, bool confirmed, const QString& successText)
{
    // The error is tested first: after an exception confirmed is still false and would hide the
    // cause.
    if (error)
        return errorMessage(error);
    return confirmed ? successText : u"Нода не подтвердила команду"_s;
}

QCoro::Task<void> runNodeAction(QCoro::Task<bool> action, QString successText)
{
    return runNodeCommand(std::move(action), std::move(successText));
}

QCoro::Task<void> runNodeAction(QCoro::Task<DeliveryResult> action, QString successText)
{
    return runNodeCommand(std::move(action), std::move(successText));
}

QCoro::Task<void> runNodeAction(QCoro::Task<TracerouteSent> action, QString successText)
{
    return runNodeCommand(std::move(action), std::move(successText));
}

QString nodeSourceText(const Node& node)
{
    // Both sources are tested together first, since such a node would also pass either single
    // test.
    if (node.onRadio() && node.onMirror())
        return u"Радио + Зеркало"_s;
    if (node.onRadio())
        return u"Радио"_s;
    if (node.onMirror())
        return u"Зеркало"_s;
    return u"—"_s;
}

} // namespace korvane
