#include "ui/map/map_circle.h"

#include "ui/map/polyline_geometry.h"
#include "ui/map/web_mercator.h"

#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace korvane {

MapCircle::MapCircle(QQuickItem* parent)
    : MapShape(parent)
{
}

void MapCircle::setLatitude(double latitude)
{
    if (latitude == m_centre.latitude)
        return;
    m_centre.latitude = latitude;
    outlineChanged();
}

void MapCircle::setLongitude(double longitude)
{
    if (longitude == m_centre.longitude)
        return;
    m_centre.longitude = longitude;
    outlineChanged();
}

void MapCircle::setRadius(double metres)
{
    if (metres == m_radius)
        return;
    m_radius = metres;
    outlineChanged();
}

void MapCircle::outlineChanged()
{
    m_outline.clear();
    if (WebMercator::isValid(m_centre) && std::isfinite(m_radius) && m_radius > 0)
        m_outline = geoCircle(m_centre, m_radius / 1000.0, segments);
    invalidateShape();
    Q_EMIT geometryChanged();
}

void MapCircle::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    invalidateShape();
    Q_EMIT styleChanged();
}

void MapCircle::setBorderColor(const QColor& color)
{
    if (color == m_borderColor)
        return;
    m_borderColor = color;
    invalidateShape();
    Q_EMIT styleChanged();
}

void MapCircle::setBorderWidth(double width)
{
    if (!std::isfinite(width) || width == m_borderWidth)
        return;
    m_borderWidth = std::max(0.0, width);
    invalidateShape();
    Q_EMIT styleChanged();
}

QList<QPointF> MapCircle::screenOutline(const MapCamera& camera) const
{
    QList<QPointF> screen;
    if (m_outline.isEmpty())
        return screen;
    screen.reserve(m_outline.size());
    // The ring goes round its centre: every point on the copy of the world nearest the centre's.
    const QPointF centre = camera.nearestCopy(WebMercator::toWorld(m_centre));
    for (const GeoPoint& point : m_outline) {
        QPointF world = WebMercator::toWorld(point);
        world.rx() += std::round(centre.x() - world.x());
        screen.append(camera.worldToScreen(world));
    }
    return screen;
}

QRectF MapCircle::shapeBounds(const MapCamera& camera) const
{
    const QList<QPointF> outline = screenOutline(camera);
    if (outline.isEmpty())
        return {};
    const double reach = m_borderWidth / 2 + 1;
    return PolylineGeometry::bounds(outline).adjusted(-reach, -reach, reach, reach);
}

void MapCircle::paintShape(QPainter& painter, const MapCamera& camera, const QRectF& area)
{
    const double reach = m_borderWidth + 2;
    const QList<QPointF> polygon = PolylineGeometry::clipPolygon(
        screenOutline(camera), area.adjusted(-reach, -reach, reach, reach));
    if (polygon.isEmpty())
        return;
    const bool border = m_borderWidth > 0 && m_borderColor.alpha() > 0;
    painter.setPen(border
            ? QPen(m_borderColor, m_borderWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
            : QPen(Qt::NoPen));
    painter.setBrush(m_color.alpha() > 0 ? QBrush(m_color) : QBrush(Qt::NoBrush));
    painter.drawPolygon(QPolygonF(polygon));
}

} // namespace korvane
