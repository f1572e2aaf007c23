/*
 * Chooses the point to show for a node by falling through candidates: normally the radio's own
 * point, then the mirror's, and for a point in a jamming zone, with correction on, a remembered or
 * neighbour-corrected one. The flags set during that choice travel in the result, and
 * positionNote() later turns them into text. No state is kept between calls.
 */
#include "data/mesh/node_position.h"

#include "data/database/nodes_table.h"
#include "data/mesh/last_heard_text.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // A point needs both coordinates; (0, 0) is what a radio without a fix reports.
    std::optional<ShownPosition> pointOf(
        const std::optional<double>& lat, const std::optional<double>& lon)
    {
        if (!lat || !lon || (*lat == 0 && *lon == 0))
            return std::nullopt;
        return ShownPosition { .lat = *lat, .lon = *lon };
    }

    // The zones are those known now, so a point remembered as good is refused once a zone covers
    // it.
    std::optional<ShownPosition> goodPoint(const std::optional<double>& lat,
        const std::optional<double>& lon, const std::optional<QDateTime>& at,
        const JammerZones& zones, const QDateTime& now, bool mirror)
    {
        auto point = pointOf(lat, lon);
        if (!point || !at || !at->isValid())
            return std::nullopt;
        // A point aged exactly 432000000 ms still passes, and so does one stamped later than now,
        // whose age is negative.
        if (at->msecsTo(now) > maxGoodPointAgeSeconds * 1000)
            return std::nullopt;
        if (zones.isBad(point->lat, point->lon))
            return std::nullopt;
        point->mirror = mirror;
        point->lastGoodAt = *at;
        return point;
    }

} // namespace

std::optional<ShownPosition> nodePosition(
    const Node& node, bool correction, const JammerZones& zones, const QDateTime& now)
{
    auto mirrorPoint = pointOf(node.mirrorLat(), node.mirrorLon());
    if (mirrorPoint) {
        mirrorPoint->mirror = true;
        mirrorPoint->corrected = node.mirrorCorrected();
    }
    const bool correctedMirror = mirrorPoint && mirrorPoint->corrected;
    // With no zones there is nothing to test the radio point against, so the corrected point goes
    // ahead of it here.
    if (zones.isEmpty() && correction && correctedMirror)
        return mirrorPoint;

    const auto radioPoint = pointOf(node.latitude(), node.longitude());
    auto candidate = radioPoint ? radioPoint : mirrorPoint;
    if (!candidate)
        return std::nullopt;
    // The mirror placed a corrected point by the node's neighbours, not by its GPS, so a
    // zone says nothing about it.
    if (candidate->corrected || !zones.isBad(candidate->lat, candidate->lon))
        return candidate;

    // A corrected mirror can reach this block only behind a jammed radio point, because a
    // corrected candidate has already been returned.
    if (correction) {
        if (auto good = goodPoint(
                node.radioGoodLat(), node.radioGoodLon(), node.radioGoodAt(), zones, now, false))
            return good;
        if (correctedMirror)
            return mirrorPoint;
        if (auto good = goodPoint(
                node.mirrorGoodLat(), node.mirrorGoodLon(), node.mirrorGoodAt(), zones, now, true))
            return good;
    }
    return ShownPosition {
        .lat = candidate->lat, .lon = candidate->lon, .mirror = candidate->mirror, .spoofed = true
    };
}

std::optional<ShownPosition> nodePositionBy(
    const Node& node, const PositionRules& rules, const QDateTime& now)
{
    return nodePosition(node, rules.correction, rules.zones, now);
}

std::optional<QString> positionNote(const ShownPosition& position, const QDateTime& now)
{
    // A mirror point that is neither corrected nor remembered gets no note.
    if (position.spoofed)
        return u"вероятно, подменённая точка (зона глушилки)"_s;
    if (position.lastGoodAt)
        return u"последняя точка вне зоны глушилки, "_s + lastHeardText(*position.lastGoodAt, now);
    if (position.corrected)
        return u"скорректировано по соседям"_s;
    return std::nullopt;
}

} // namespace korvane
