#pragma once

#include "data/mesh/traceroute_result.h"
#include "korvane_app_export.h"

#include <QList>
#include <QPair>
#include <QSet>

#include <functional>
#include <optional>

namespace korvane {

// Where the route map draws a node.
struct RoutePoint {
    // The point is an estimate rather than the node's own report.
    bool approx = false;
    double lat = 0;
    double lon = 0;

    friend bool operator==(const RoutePoint&, const RoutePoint&) = default;
};

// One line of the route map, between two nodes that have points, over `skipped` nodes between
// them that have none.
struct RouteLeg {
    RoutePoint a {};
    RoutePoint b {};
    quint32 from = 0;
    quint32 to = 0;
    int skipped = 0;

    friend bool operator==(const RouteLeg&, const RouteLeg&) = default;
};

// The point at which the map shows a node, or none.
using RoutePointLookup = std::function<std::optional<RoutePoint>(quint32 num)>;
// Unordered node pairs, the smaller number first.
using RouteLegPairs = QSet<QPair<quint32, quint32>>;

// The legs of one way: a leg from each placed hop to the next placed hop of another node,
// counting the unplaced hops between them. Unplaced hops before the first placed one are not
// counted, and a node placed twice in a row gives no leg.
KORVANE_APP_EXPORT QList<RouteLeg> routeLegs(
    const QList<TracerouteHop>& hops, const RoutePointLookup& pointOf);

// The node pairs that are legs of both ways, whatever their direction; the map draws those legs
// side by side.
KORVANE_APP_EXPORT RouteLegPairs sharedLegs(
    const QList<RouteLeg>& forward, const QList<RouteLeg>& back);
KORVANE_APP_EXPORT bool isShared(const RouteLeg& leg, const RouteLegPairs& shared);

} // namespace korvane
