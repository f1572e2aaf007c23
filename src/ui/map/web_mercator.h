#pragma once

#include "core/geo/geodesy.h"

#include "korvane_app_export.h"

#include <QPointF>

namespace korvane {

// The spherical Web Mercator projection of slippy maps (EPSG:3857), in world units: the whole
// world is the unit square, x growing east from the antimeridian and y growing south from the
// northern edge at about 85.05°. At zoom z the square is 256·2^z pixels wide. Pure functions.
struct KORVANE_APP_EXPORT WebMercator {
    static constexpr double tileSize = 256;
    // The latitude whose Mercator y is the edge of the square.
    static constexpr double maxLatitude = 85.051128779806592;

    // Pixels across the world at a zoom level.
    static double worldSize(double zoom);
    // World units of a point; latitudes beyond the square are clamped onto its edge, longitudes
    // map linearly (180 gives 1, 540 gives 2), so callers choose which copy of the world they mean.
    static QPointF toWorld(GeoPoint point);
    // The point at world units; x outside 0..1 wraps into longitudes -180..180.
    static GeoPoint toGeo(QPointF world);

    static double clampLatitude(double latitude);
    // The same meridian in -180 (included) to 180 (excluded).
    static double wrapLongitude(double longitude);
    // Both coordinates finite, the latitude within ±90.
    static bool isValid(GeoPoint point);
};

} // namespace korvane
