#pragma once

// What the node list, the map and the node details read of the mesh: the nodes of the node
// database in use combined with the user's filter and area, the own modem preset, the jamming
// zones and the position-correction switch; and the node commands bound to the radio session.
// The own node number is ownNodeNumProvider (shell_providers.h), the connection screen's counters
// radioStatsProvider (radio_stats_provider.h).

#include "app/async_value.h"
#include "app/provider.h"
#include "app/provider_family.h"
#include "data/database/nodes_table.h"
#include "data/mesh/map_point.h"
#include "data/mesh/node_filter.h"
#include "data/mesh/node_position.h"

#include "korvane_app_export.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace korvane {

class NodeActions;

// The node rows: every node while the mirror is active, otherwise those on the radio;
// favourites first, then the most recently heard, never-heard nodes last. Disposed once nothing
// follows it, as are the filtered nodes and the map's points built from it: a screen that follows
// them again starts from loading.
extern KORVANE_APP_EXPORT const Provider<AsyncValue<QList<Node>>> nodesProvider;

// The live row of one node of the node database in use, or none while no row has that number;
// read again at every change of the node rows and at a node database switch. Disposed once
// nothing follows it.
extern KORVANE_APP_EXPORT const ProviderFamily<quint32, AsyncValue<std::optional<Node>>>
    nodeProvider;

// The filter of the node list and the map; the default filter at first. Lives in memory; the
// persistence below restores and stores it.
extern KORVANE_APP_EXPORT const Provider<NodeFilter> nodeFilterProvider;
// Keeps the filter and the setting "nodes.filter" in step while something keeps it alive: each
// build restores the stored filter (keeping the search text of this run), and afterwards every
// change whose stored form differs is written. The search text is never stored, and changes made
// before the restore are replaced by it and not written.
extern KORVANE_APP_EXPORT const Provider<std::monostate> nodeFilterPersistProvider;

// The display name of the own modem preset from the cached "config.lora" ("Custom" without a
// preset); none while that row is missing or unreadable.
extern KORVANE_APP_EXPORT const Provider<AsyncValue<std::optional<QString>>> ownPresetProvider;
// The area restriction: only while the area switch is on and a centre is stored.
extern KORVANE_APP_EXPORT const Provider<std::optional<NodeArea>> nodeAreaProvider;
// The correction switch and the jamming zones every shown position follows.
extern KORVANE_APP_EXPORT const Provider<PositionRules> positionRulesProvider;

// The nodes to list and to draw: those on the radio, and the mirror's unless both their preset
// and the own preset are known and differ, passed through the filter. Loading and failure as
// nodesProvider.
extern KORVANE_APP_EXPORT const Provider<AsyncValue<QList<Node>>> filteredNodesProvider;
// The map's points of the filtered nodes (none while they load).
extern KORVANE_APP_EXPORT const Provider<QList<MapPoint>> mapPointsProvider;
// The node the map centres on next; the map sets it back to none once it has.
extern KORVANE_APP_EXPORT const Provider<std::optional<quint32>> mapFocusProvider;

// The node commands over the node database in use, sending through the radio session; rebuilt
// at every node database switch.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<NodeActions>> nodeActionsProvider;

// Applies the saved screen orientation where a platform can; nothing on the desktop.
extern KORVANE_APP_EXPORT const Provider<std::monostate> orientationApplierProvider;

// Whether a node stays in the lists for its modem preset: always when it is on the radio;
// otherwise unless both presets are known and differ.
KORVANE_APP_EXPORT bool keepsForPreset(const Node& node, const std::optional<QString>& ownPreset);

} // namespace korvane
