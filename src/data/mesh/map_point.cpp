/*
 * Builds the map's markers from nodes and picks subsets of them. mapPoints() makes the list,
 * settling labels and flags once; overlappingPoints() and searchPoints() filter such a list and
 * keep its order. A node without a position from nodePosition() gets no marker, so neither filter
 * can find it.
 */
#include "data/mesh/map_point.h"

#include "core/proto/mesh.h"
#include "data/database/nodes_table.h"
#include "data/mesh/node_position.h"

namespace korvane {

namespace {

    constexpr double circleEarthRadiusKm = 6371.0;
    constexpr int circleSegments = 128;

    QString idText(qint64 num) { return proto::nodeIdString(static_cast<quint32>(num)); }

} // namespace

QList<MapPoint> mapPoints(const QList<Node>& nodes, bool correction, std::optional<qint64> ownNum,
    const JammerZones& zones, const QDateTime& now)
{
    const qint64 nowMs = now.toMSecsSinceEpoch();
    QList<MapPoint> points;
    points.reserve(nodes.size());
    for (const Node& node : nodes) {
        const auto position = nodePosition(node, correction, zones, now);
        if (!position)
            continue;
        const bool isMe = ownNum && node.num() == *ownNum;
        const auto& lastHeard = node.lastHeard();
        // The limit is inclusive. A time ahead of now gives a negative gap and counts as recent; a
        // node with no time at all does not.
        const bool heardLately
            = lastHeard && nowMs - lastHeard->toMSecsSinceEpoch() <= mapStaleAfterSeconds * 1000;
        // The id text is built only when a label is missing, sparing a string for each fully named
        // node.
        const bool needsId = node.shortName().isEmpty() || node.longName().isEmpty();
        const QString id = needsId ? idText(node.num()) : QString();
        points.append(MapPoint {
            .num = node.num(),
            .lat = position->lat,
            .lon = position->lon,
            .shortLabel = node.shortName().isEmpty() ? id.right(4) : node.shortName(),
            .longLabel = node.longName().isEmpty() ? id : node.longName(),
            .isMe = isMe,
            .isFavorite = node.isFavorite(),
            .isStale = !isMe && !heardLately,
            .mirrorOnly = !node.onRadio(),
            .corrected = position->corrected,
            .spoofed = position->spoofed,
        });
    }
    return points;
}

QList<GeoPoint> circlePoints(double lat, double lon, double radiusKm)
{
    return geoCircle(GeoPoint { lat, lon }, radiusKm, circleSegments, circleEarthRadiusKm);
}

QList<MapPoint> overlappingPoints(const QList<MapPoint>& points, const MapPoint& tapped,
    const std::function<QPointF(GeoPoint)>& project, double radiusPx)
{
    const QPointF centre = project(GeoPoint { tapped.lat, tapped.lon });
    // Squared distances avoid a square root: with radius 20 the limit is 400, and an offset of
    // (12, 16) gives 144 + 256 = 400, still a hit.
    const double limit = radiusPx * radiusPx;
    QList<MapPoint> hits;
    for (const MapPoint& point : points) {
        // The tapped node is matched by number, so it is included even if its entry in the list
        // has a different position.
        if (point.num == tapped.num) {
            hits.append(point);
            continue;
        }
        const QPointF offset = project(GeoPoint { point.lat, point.lon }) - centre;
        if (offset.x() * offset.x() + offset.y() * offset.y() <= limit)
            hits.append(point);
    }
    return hits;
}

QList<MapPoint> searchPoints(const QList<MapPoint>& points, const QString& query)
{
    // Lower case matters for the id test below, which is case-sensitive, unlike the two label
    // tests.
    const QString needle = query.trimmed().toLower();
    // Every string contains the empty one, so a blank query would otherwise return all points.
    if (needle.isEmpty())
        return {};
    QList<MapPoint> found;
    for (const MapPoint& point : points) {
        // Compared without folding copies of every label: a keystroke searches thousands.
        if (point.longLabel.contains(needle, Qt::CaseInsensitive)
            || point.shortLabel.contains(needle, Qt::CaseInsensitive)
            || idText(point.num).contains(needle))
            found.append(point);
    }
    return found;
}

} // namespace korvane
