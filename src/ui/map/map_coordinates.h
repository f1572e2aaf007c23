#pragma once

#include "core/geo/geodesy.h"

#include "korvane_app_export.h"

#include <QList>
#include <QVariant>

#include <optional>

// How points and lists reach the map from QML: a point is any object with "latitude" and
// "longitude" (or "lat" and "lon") numbers, whether a JavaScript object, a QVariantMap or a
// QObject; a list is a JavaScript array or a QVariantList. Values that are not usable points
// (missing, not numbers, a latitude beyond ±90) are skipped rather than drawn at 0, 0.
namespace korvane {

KORVANE_APP_EXPORT std::optional<GeoPoint> geoPointFromVariant(const QVariant& value);
KORVANE_APP_EXPORT QList<GeoPoint> geoPointsFromVariant(const QVariant& value);
// The elements of a JavaScript array or a QVariantList, each as a plain QVariant (objects become
// QVariantMaps); empty for anything else.
KORVANE_APP_EXPORT QVariantList variantListFrom(const QVariant& value);
// { latitude, longitude } for QML.
KORVANE_APP_EXPORT QVariantMap variantFromGeoPoint(GeoPoint point);

} // namespace korvane
