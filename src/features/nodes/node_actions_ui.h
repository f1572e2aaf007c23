#pragma once

#include "core/radio/delivery_result.h"
#include "data/database/nodes_table.h"
#include "data/mesh/node_actions.h"

#include "korvane_app_export.h"

#include <QCoroTask>
#include <QString>

namespace korvane {

// What a node command handed back, as its toast reads it: false, a delivery that was not
// acknowledged, or a traceroute whose request was not acknowledged are refusals.
KORVANE_APP_EXPORT bool nodeActionConfirmed(bool result);
KORVANE_APP_EXPORT bool nodeActionConfirmed(const DeliveryResult& result);
KORVANE_APP_EXPORT bool nodeActionConfirmed(const TracerouteSent& result);

// The text of a finished node command: the error's text when it raised, "Нода не подтвердила
// команду" when it was refused, else `successText`.
KORVANE_APP_EXPORT QString nodeActionToastText(
    const std::exception_ptr& error, bool confirmed, const QString& successText);

// The one way a screen runs a command about a node: awaits it and shows exactly one information
// toast (nodeActionToastText). Never raises. The returned task may be dropped: the command keeps
// running and its toast is shown even after the screen that started it has gone.
KORVANE_APP_EXPORT QCoro::Task<void> runNodeAction(
    QCoro::Task<bool> action, QString successText);
KORVANE_APP_EXPORT QCoro::Task<void> runNodeAction(
    QCoro::Task<DeliveryResult> action, QString successText);
KORVANE_APP_EXPORT QCoro::Task<void> runNodeAction(
    QCoro::Task<TracerouteSent> action, QString successText);

// Where a node row came from: "Радио + Зеркало", "Радио", "Зеркало" or "—".
KORVANE_APP_EXPORT QString nodeSourceText(const Node& node);

} // namespace korvane
