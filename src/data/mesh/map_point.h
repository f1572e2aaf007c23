#pragma once

#include "core/async/clock.h"
#include "core/geo/geodesy.h"
#include "data/mesh/jammer_zones.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

namespace korvane {

class Node;

// One node as the map draws it, at its shown position.
struct MapPoint {
    qint64 num = 0;
    double lat = 0;
    double lon = 0;
    // The short name, else the last four hexadecimal digits of the node id.
    QString shortLabel {};
    // The long name, else the node id text.
    QString longLabel {};
    bool isMe = false;
    bool isFavorite = false;
    // Not heard for more than two hours (never for the own node).
    bool isStale = false;
    // Known only from the mirror, not listed by the radio.
    bool mirrorOnly = false;
    bool corrected = false;
    bool spoofed = false;

    bool operator==(const MapPoint&) const = default;
};

// A node not heard for longer than this is drawn faded.
inline constexpr qint64 mapStaleAfterSeconds = 7200;

// The map's points of the given nodes, in their order; nodes without a shown position are left out.
KORVANE_APP_EXPORT QList<MapPoint> mapPoints(const QList<Node>& nodes, bool correction,
    std::optional<qint64> ownNum, const JammerZones& zones,
    const QDateTime& now = Clock::system().now());

// The closed outline of a circle of `radiusKm` around a point: 129 points, the last equal to the
// first.
KORVANE_APP_EXPORT QList<GeoPoint> circlePoints(double lat, double lon, double radiusKm);

// The points drawn within `radiusPx` screen pixels of the tapped one, in list order, the tapped
// point included; `project` maps a point to screen coordinates.
KORVANE_APP_EXPORT QList<MapPoint> overlappingPoints(const QList<MapPoint>& points,
    const MapPoint& tapped, const std::function<QPointF(GeoPoint)>& project, double radiusPx);

// The points whose labels or node id contain the query (trimmed, any case); none for a blank query.
KORVANE_APP_EXPORT QList<MapPoint> searchPoints(
    const QList<MapPoint>& points, const QString& query);

} // namespace korvane
