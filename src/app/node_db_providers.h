#pragma once

// The node database files as the data screen sees them: the store, its actions and the list.

#include "app/async_value.h"
#include "app/provider.h"
#include "data/nodedb/node_db_entry.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace korvane {

class NodeDbActions;
class NodeDbStore;

// The store over the data folder and the application database (rebuilt with that database).
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<NodeDbStore>> nodeDbStoreProvider;
// Import, export and deletion for the data screen.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<NodeDbActions>> nodeDbActionsProvider;
// The kept node databases, read again when the store, the node in use or its database change,
// and after each import or deletion made through the actions.
extern KORVANE_APP_EXPORT const Provider<AsyncValue<QList<NodeDbEntry>>> nodeDbListProvider;

// The file name offered for an export made at the local time `time`: "korvane-mesh-", then
// "app" without a node number, "mirror" for node 0 or the node id, then the date as
// "-2025-03-07" and ".sqlite".
KORVANE_APP_EXPORT QString nodeDbExportName(std::optional<quint32> nodeNum, const QDateTime& time);

} // namespace korvane
