#pragma once

#include "korvane_app_export.h"

#include <QList>
#include <QPointF>

namespace korvane {

// One group of markers: their indices in the input, in input order, and the mean of their
// positions.
struct MarkerCluster {
    QList<int> members;
    QPointF centre;

    friend bool operator==(const MarkerCluster&, const MarkerCluster&) = default;
};

// Greedy grouping of markers by their distance on screen. The markers are taken in input order;
// each one not yet grouped starts a group, which takes every later marker not yet grouped that
// lies closer than the radius to it. A group is drawn as one badge at the mean of its markers,
// which may lie nearer another group than the radius; so that no badge covers another, groups of
// two or more whose badges' squares would overlap another badge's square are then merged (and
// again, as a merged group's centre moves, until none do). Lone markers are never merged with each
// other: the greedy pass leaves them at least the radius apart. The result depends only on the
// order and the positions, so positions may be given in any frame that keeps distances and axes
// (world pixels at the map's zoom make the groups independent of panning). Spatial grids keep it
// near linear in the number of markers. Pure functions.
struct KORVANE_APP_EXPORT MarkerClusterer {
    // Every marker ends in exactly one cluster; a lone marker is a cluster of one. Positions that
    // are not numbers are left out. `badgeSide` is the side of the square a group's badge needs
    // (0: groups are not merged); clusters come in the order of their first members.
    static QList<MarkerCluster> cluster(
        const QList<QPointF>& positions, double radius, double badgeSide = 0);
    // Offsets from a group's centre that spread `count` markers apart `spacing` pixels from each
    // other: a ring for up to eight, a spiral beyond.
    static QList<QPointF> spreadOffsets(int count, double spacing);
};

} // namespace korvane
