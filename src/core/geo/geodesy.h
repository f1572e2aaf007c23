#pragma once

#include "korvane_app_export.h"

#include <QList>
#include <QString>

#include <optional>

// Great-circle distance and course on a spherical Earth, the Russian distance text and the
// "lat, lon" text form of a point. Pure functions, safe on any thread.
namespace korvane {

// A point on the Earth in degrees.
struct GeoPoint {
    double latitude = 0;
    double longitude = 0;

    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

// Twice the mean Earth radius (6371.0088 km).
inline constexpr double earthDiameterKm = 12742.0176;

// Haversine distance in kilometres.
KORVANE_APP_EXPORT double distanceKm(GeoPoint from, GeoPoint to);
// Initial course from `from` to `to` in degrees, in [0, 360); 0 for equal points.
KORVANE_APP_EXPORT double bearingDeg(GeoPoint from, GeoPoint to);
// "850 м" below one kilometre, "12,3 км" below 100 km, "2346 км" from 100 km on.
KORVANE_APP_EXPORT QString distanceText(double km);
// The closed outline of a circle of `radiusKm` around `centre` on a sphere of `sphereRadiusKm`:
// `segments` points at equal bearings from north, then the first point again.
KORVANE_APP_EXPORT QList<GeoPoint> geoCircle(
    GeoPoint centre, double radiusKm, int segments, double sphereRadiusKm = earthDiameterKm / 2);
// "55.75, 37.62" style text; none when it is not exactly two finite numbers within
// ±90 and ±180. Refuses "nan" and "inf", which would poison every distance computed from it.
KORVANE_APP_EXPORT std::optional<GeoPoint> parseLatLon(const std::optional<QString>& text);
// Five decimals each, decimal point, joined by ", "; parseLatLon reads it back.
KORVANE_APP_EXPORT QString formatLatLon(GeoPoint point);

} // namespace korvane
