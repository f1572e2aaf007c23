#pragma once

#include <QDateTime>

#include <optional>

namespace korvane {

// One reading of a geolocation: a point in degrees, the altitude in metres when known, and when
// it was taken (local time).
struct PositionFix {
    double lat = 0;
    double lon = 0;
    std::optional<double> altitude {};
    QDateTime time {};

    friend bool operator==(const PositionFix&, const PositionFix&) = default;
};

} // namespace korvane
