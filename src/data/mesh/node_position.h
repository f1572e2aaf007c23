#pragma once

#include "core/async/clock.h"
#include "data/mesh/jammer_zones.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

class Node;

// The single point the application shows for a node.
struct ShownPosition {
    double lat = 0;
    double lon = 0;
    // The mirror service moved the point by looking at the node's neighbours.
    bool corrected = false;
    // The point comes from the mirror's data, not from the node's own reports.
    bool mirror = false;
    // The point lies in a jamming zone and no better point was found.
    bool spoofed = false;
    // When a remembered point outside every zone is shown: the time it was taken.
    std::optional<QDateTime> lastGoodAt {};

    bool operator==(const ShownPosition&) const = default;
};

// What the position choice depends on besides the node: the user's correction switch and the
// jamming zones.
struct PositionRules {
    bool correction = false;
    JammerZones zones {};

    bool operator==(const PositionRules&) const = default;
};

// Remembered good points older than this are not shown in place of a jammed one.
inline constexpr qint64 maxGoodPointAgeSeconds = 432000;

// Picks between the node's radio point, its mirror point and the remembered points outside every
// zone. A point at exactly (0, 0) counts as no point. None when the node has no usable point.
KORVANE_APP_EXPORT std::optional<ShownPosition> nodePosition(const Node& node, bool correction,
    const JammerZones& zones = {}, const QDateTime& now = Clock::system().now());
KORVANE_APP_EXPORT std::optional<ShownPosition> nodePositionBy(
    const Node& node, const PositionRules& rules, const QDateTime& now = Clock::system().now());

// The Russian note under a shown point that is not simply the node's own report, or none.
KORVANE_APP_EXPORT std::optional<QString> positionNote(
    const ShownPosition& position, const QDateTime& now = Clock::system().now());

} // namespace korvane
