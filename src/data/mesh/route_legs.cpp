/*
 * Turns the hops of a traceroute into lines between nodes that have a map point, and finds the
 * node pairs that two routes have in common. Building and looking up the shared set both go
 * through the same pair normalisation, so a leg matches whichever way it runs. Nothing is kept
 * between calls.
 */
#include "data/mesh/route_legs.h"

#include <algorithm>

namespace korvane {

namespace {

    QPair<quint32, quint32> pairOf(const RouteLeg& leg)
    {
        return { std::min(leg.from, leg.to), std::max(leg.from, leg.to) };
    }

} // namespace

QList<RouteLeg> routeLegs(const QList<TracerouteHop>& hops, const RoutePointLookup& pointOf)
{
    QList<RouteLeg> legs;
    // Start of the next leg; empty until some hop has a point.
    std::optional<std::pair<quint32, RoutePoint>> lastPlaced;
    int skipped = 0;
    for (const TracerouteHop& hop : hops) {
        const std::optional<RoutePoint> point = pointOf ? pointOf(hop.num) : std::nullopt;
        if (!point) {
            if (lastPlaced)
                ++skipped;
            continue;
        }
        // Hops 1, 2, 3 where only 2 has no point give one leg from 1 to 3 with `skipped` 1.
        if (lastPlaced && lastPlaced->first != hop.num)
            legs.append({ lastPlaced->second, *point, lastPlaced->first, hop.num, skipped });
        // Runs even when no leg was added, so a count never carries past a placed hop.
        skipped = 0;
        lastPlaced = std::pair { hop.num, *point };
    }
    return legs;
}

RouteLegPairs sharedLegs(const QList<RouteLeg>& forward, const QList<RouteLeg>& back)
{
    RouteLegPairs there;
    for (const RouteLeg& leg : forward)
        there.insert(pairOf(leg));
    RouteLegPairs shared;
    for (const RouteLeg& leg : back) {
        if (there.contains(pairOf(leg)))
            shared.insert(pairOf(leg));
    }
    return shared;
}

bool isShared(const RouteLeg& leg, const RouteLegPairs& shared)
{
    return shared.contains(pairOf(leg));
}

} // namespace korvane
