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
// lies closer than the radius to it. The result depends only on the order and the distances, so
// positions may be given in any frame that keeps distances (world pixels at the map's zoom make
// the groups independent of panning and rotation). A spatial grid keeps it linear in the number
// of markers. Pure functions.
struct KORVANE_APP_EXPORT MarkerClusterer {
    // Every marker ends in exactly one cluster; a lone marker is a cluster of one. Positions that
    // are not numbers are left out.
    static QList<MarkerCluster> cluster(const QList<QPointF>& positions, double radius);
    // Offsets from a group's centre that spread `count` markers apart `spacing` pixels from each
    // other: a ring for up to eight, a spiral beyond.
    static QList<QPointF> spreadOffsets(int count, double spacing);
};

} // namespace korvane
