#include "ui/map/web_mercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvane {

double WebMercator::worldSize(double zoom) { return tileSize * std::exp2(zoom); }

QPointF WebMercator::toWorld(GeoPoint point)
{
    const double phi = clampLatitude(point.latitude) * std::numbers::pi / 180.0;
    const double x = (point.longitude + 180.0) / 360.0;
    const double y
        = 0.5 - std::log(std::tan(std::numbers::pi / 4 + phi / 2)) / (2 * std::numbers::pi);
    return { x, y };
}

GeoPoint WebMercator::toGeo(QPointF world)
{
    const double latitude
        = std::atan(std::sinh(std::numbers::pi * (1 - 2 * world.y()))) * 180.0 / std::numbers::pi;
    return { clampLatitude(latitude), wrapLongitude(world.x() * 360.0 - 180.0) };
}

double WebMercator::clampLatitude(double latitude)
{
    return std::clamp(latitude, -maxLatitude, maxLatitude);
}

double WebMercator::wrapLongitude(double longitude)
{
    if (longitude >= -180.0 && longitude < 180.0)
        return longitude;
    const double wrapped = std::fmod(longitude + 180.0, 360.0);
    const double result = (wrapped < 0 ? wrapped + 360.0 : wrapped) - 180.0;
    // fmod of a value a hair below a multiple of 360 can round up to exactly 180.
    return result >= 180.0 ? -180.0 : result;
}

bool WebMercator::isValid(GeoPoint point)
{
    return std::isfinite(point.latitude) && std::isfinite(point.longitude)
        && std::abs(point.latitude) <= 90.0;
}

} // namespace korvane
