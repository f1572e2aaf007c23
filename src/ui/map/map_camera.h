#pragma once

#include "core/geo/geodesy.h"

#include "korvane_app_export.h"

#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QSizeF>

#include <optional>

namespace korvane {

// Where a map looks: its centre, zoom, rotation and the size of the view, and the conversions
// between geographic points, Web Mercator world units and positions in the view that follow from
// them. The rotation turns the map clockwise on screen around the view's centre, in degrees
// within 0..360. The centre's longitude wraps round the antimeridian and its latitude stays within
// the Mercator square. An immutable value; every change gives a new camera.
class KORVANE_APP_EXPORT MapCamera {
public:
    MapCamera() = default;
    MapCamera(GeoPoint centre, double zoom, double rotation, QSizeF viewport);

    GeoPoint centre() const;
    // The centre in world units, x within 0..1.
    QPointF centreWorld() const { return m_centre; }
    double zoom() const { return m_zoom; }
    double rotation() const { return m_rotation; }
    QSizeF viewport() const { return m_viewport; }
    // Pixels across the world at this zoom.
    double worldSize() const;
    QPointF viewCentre() const { return { m_viewport.width() / 2, m_viewport.height() / 2 }; }
    // True when `other` differs from this camera at most by its centre: the same zoom, rotation
    // and view, so what was laid out for one only needs moving for the other.
    bool sameFrame(const MapCamera& other) const
    {
        return m_zoom == other.m_zoom && m_rotation == other.m_rotation
            && m_viewport == other.m_viewport;
    }

    // The view position of a point on the copy of the world nearest the centre.
    QPointF project(GeoPoint point) const;
    // The point shown at a view position.
    GeoPoint unproject(QPointF position) const;
    // View position of world units taken as they are (no choice of copy), and back.
    QPointF worldToScreen(QPointF world) const;
    QPointF screenToWorld(QPointF position) const;
    // The world units moved by whole worlds east or west to lie nearest the centre.
    QPointF nearestCopy(QPointF world) const;
    // Pixel offsets from the centre at this zoom, before and after the rotation.
    QPointF rotate(QPointF offset) const;
    QPointF unrotate(QPointF offset) const;

    MapCamera withCentre(GeoPoint centre) const;
    MapCamera withCentreWorld(QPointF world) const;
    MapCamera withZoom(double zoom) const;
    MapCamera withRotation(double rotation) const;
    MapCamera withViewport(QSizeF viewport) const;
    // The centre moved so that world units `world` show at `position`.
    MapCamera withWorldAt(QPointF world, QPointF position) const;
    // The map dragged by `delta` view pixels: what was under the pointer stays under it.
    MapCamera pannedBy(QPointF delta) const;
    // The zoom changed with the point at `position` kept where it is on screen.
    MapCamera zoomedAround(QPointF position, double zoom) const;
    // The rotation changed with the point at `position` kept where it is on screen.
    MapCamera rotatedAround(QPointF position, double rotation) const;

    // The camera at `rotation` that shows every point inside the view less the padding, as close
    // as the zoom limits allow. Points whose coordinates are not numbers are left out; latitudes
    // beyond the Mercator square count as its edge; a set of points across the antimeridian is
    // framed the short way round. None when no usable point is given.
    static std::optional<MapCamera> fitting(const QList<GeoPoint>& points, QSizeF viewport,
        QMarginsF padding, double rotation, double minZoom, double maxZoom);

    // Into 0 (included) to 360 (excluded); 0 for a value that is not a number.
    static double normalizedRotation(double degrees);

    friend bool operator==(const MapCamera&, const MapCamera&) = default;

private:
    QPointF m_centre { 0.5, 0.5 };
    double m_zoom = 0;
    double m_rotation = 0;
    QSizeF m_viewport;
};

} // namespace korvane
