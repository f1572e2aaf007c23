#pragma once

// What the shell's status views read: the own node number and its row.

#include "app/async_value.h"
#include "app/provider.h"
#include "data/database/nodes_table.h"

#include "korvane_app_export.h"

#include <optional>

namespace korvane {

// The radio's own node number while the session is ready, else the number of the node
// database in use (0: the database used without a radio). Changes only when the number does.
extern KORVANE_APP_EXPORT const Provider<quint32> ownNodeNumProvider;
// The node the link badge names: with no connection target yet, the node database in use (its
// own node); with a target, that target's own node once it has been ready, else 0, so a target
// that never answered never shows the previous radio's name. Changes only when the number does.
extern KORVANE_APP_EXPORT const Provider<quint32> linkNodeNumProvider;
// The row of linkNodeNumProvider's node in the node database in use, live; none when there is no
// such row or the number is 0. Disposed when nothing watches it.
extern KORVANE_APP_EXPORT const Provider<AsyncValue<std::optional<Node>>> linkNodeProvider;

} // namespace korvane
