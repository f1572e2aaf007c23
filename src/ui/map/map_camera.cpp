#include "ui/map/map_camera.h"

#include "ui/map/web_mercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvane {
namespace {

    double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

    // The world centre kept inside the square: x wraps, y stops at the edges.
    QPointF normalizedCentre(QPointF world)
    {
        double x = world.x() - std::floor(world.x());
        if (x >= 1.0)
            x = 0.0;
        return { x, std::clamp(world.y(), 0.0, 1.0) };
    }

    // Longitudes made continuous across the antimeridian: the set starts just after its widest
    // gap, so that the span from first to last is the shortest one that holds them all.
    QList<double> unwrappedLongitudes(QList<double> longitudes)
    {
        QList<double> sorted = longitudes;
        std::sort(sorted.begin(), sorted.end());
        double widestGap = sorted.first() + 360.0 - sorted.last();
        double start = sorted.first();
        for (qsizetype i = 1; i < sorted.size(); ++i) {
            const double gap = sorted[i] - sorted[i - 1];
            if (gap > widestGap) {
                widestGap = gap;
                start = sorted[i];
            }
        }
        for (double& longitude : longitudes) {
            if (longitude < start)
                longitude += 360.0;
        }
        return longitudes;
    }

} // namespace

MapCamera::MapCamera(GeoPoint centre, double zoom, double rotation, QSizeF viewport)
    : m_centre(normalizedCentre(WebMercator::toWorld(centre)))
    , m_zoom(std::isfinite(zoom) ? zoom : 0.0)
    , m_rotation(normalizedRotation(rotation))
    , m_viewport(viewport)
{
}

GeoPoint MapCamera::centre() const { return WebMercator::toGeo(m_centre); }

double MapCamera::worldSize() const { return WebMercator::worldSize(m_zoom); }

QPointF MapCamera::project(GeoPoint point) const
{
    return worldToScreen(nearestCopy(WebMercator::toWorld(point)));
}

GeoPoint MapCamera::unproject(QPointF position) const
{
    return WebMercator::toGeo(screenToWorld(position));
}

QPointF MapCamera::worldToScreen(QPointF world) const
{
    return viewCentre() + rotate((world - m_centre) * worldSize());
}

QPointF MapCamera::screenToWorld(QPointF position) const
{
    return m_centre + unrotate(position - viewCentre()) / worldSize();
}

QPointF MapCamera::nearestCopy(QPointF world) const
{
    const double shift = std::round(m_centre.x() - world.x());
    return { world.x() + shift, world.y() };
}

QPointF MapCamera::rotate(QPointF offset) const
{
    if (m_rotation == 0)
        return offset;
    const double a = radians(m_rotation);
    const double c = std::cos(a);
    const double s = std::sin(a);
    return { offset.x() * c - offset.y() * s, offset.x() * s + offset.y() * c };
}

QPointF MapCamera::unrotate(QPointF offset) const
{
    if (m_rotation == 0)
        return offset;
    const double a = radians(m_rotation);
    const double c = std::cos(a);
    const double s = std::sin(a);
    return { offset.x() * c + offset.y() * s, -offset.x() * s + offset.y() * c };
}

MapCamera MapCamera::withCentre(GeoPoint centre) const
{
    if (!WebMercator::isValid(centre))
        return *this;
    return withCentreWorld(WebMercator::toWorld(centre));
}

MapCamera MapCamera::withCentreWorld(QPointF world) const
{
    if (!std::isfinite(world.x()) || !std::isfinite(world.y()))
        return *this;
    MapCamera camera = *this;
    camera.m_centre = normalizedCentre(world);
    return camera;
}

MapCamera MapCamera::withZoom(double zoom) const
{
    if (!std::isfinite(zoom))
        return *this;
    MapCamera camera = *this;
    camera.m_zoom = zoom;
    return camera;
}

MapCamera MapCamera::withRotation(double rotation) const
{
    if (!std::isfinite(rotation))
        return *this;
    MapCamera camera = *this;
    camera.m_rotation = normalizedRotation(rotation);
    return camera;
}

MapCamera MapCamera::withViewport(QSizeF viewport) const
{
    MapCamera camera = *this;
    camera.m_viewport = viewport;
    return camera;
}

MapCamera MapCamera::withWorldAt(QPointF world, QPointF position) const
{
    return withCentreWorld(world - unrotate(position - viewCentre()) / worldSize());
}

MapCamera MapCamera::pannedBy(QPointF delta) const
{
    return withCentreWorld(m_centre - unrotate(delta) / worldSize());
}

MapCamera MapCamera::zoomedAround(QPointF position, double zoom) const
{
    if (!std::isfinite(zoom))
        return *this;
    return withZoom(zoom).withWorldAt(screenToWorld(position), position);
}

MapCamera MapCamera::rotatedAround(QPointF position, double rotation) const
{
    if (!std::isfinite(rotation))
        return *this;
    return withRotation(rotation).withWorldAt(screenToWorld(position), position);
}

std::optional<MapCamera> MapCamera::fitting(const QList<GeoPoint>& points, QSizeF viewport,
    QMarginsF padding, double rotation, double minZoom, double maxZoom)
{
    QList<double> latitudes;
    QList<double> longitudes;
    for (const GeoPoint& point : points) {
        if (!WebMercator::isValid(point))
            continue;
        latitudes.append(point.latitude);
        longitudes.append(WebMercator::wrapLongitude(point.longitude));
    }
    if (latitudes.isEmpty())
        return std::nullopt;
    longitudes = unwrappedLongitudes(longitudes);

    // The points' box in world units as the rotated view sees it.
    MapCamera frame = MapCamera().withRotation(rotation);
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (qsizetype i = 0; i < latitudes.size(); ++i) {
        const QPointF world = WebMercator::toWorld(GeoPoint { latitudes[i], longitudes[i] });
        const QPointF p = frame.rotate(world);
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }

    const double availableWidth
        = std::max(1.0, viewport.width() - padding.left() - padding.right());
    const double availableHeight
        = std::max(1.0, viewport.height() - padding.top() - padding.bottom());
    const double boxWidth = right - left;
    const double boxHeight = bottom - top;
    double zoom = maxZoom;
    if (boxWidth > 0 || boxHeight > 0) {
        const double scale = std::min(boxWidth > 0 ? availableWidth / boxWidth : INFINITY,
            boxHeight > 0 ? availableHeight / boxHeight : INFINITY);
        zoom = std::log2(scale / WebMercator::tileSize);
    }
    zoom = std::clamp(zoom, minZoom, std::max(minZoom, maxZoom));

    // The box's middle goes to the middle of the padded area.
    MapCamera camera = frame.withViewport(viewport).withZoom(zoom);
    const double size = camera.worldSize();
    const QPointF boxMiddle((left + right) / 2 * size, (top + bottom) / 2 * size);
    const QPointF target((padding.left() + viewport.width() - padding.right()) / 2,
        (padding.top() + viewport.height() - padding.bottom()) / 2);
    const QPointF centreTurned = boxMiddle - (target - camera.viewCentre());
    return camera.withCentreWorld(camera.unrotate(centreTurned) / size);
}

double MapCamera::normalizedRotation(double degrees)
{
    if (!std::isfinite(degrees))
        return 0.0;
    double result = std::fmod(degrees, 360.0);
    if (result < 0)
        result += 360.0;
    return result >= 360.0 ? 0.0 : result;
}

} // namespace korvane
