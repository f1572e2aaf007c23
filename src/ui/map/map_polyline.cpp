#include "ui/map/map_polyline.h"

#include "ui/map/map_coordinates.h"
#include "ui/map/polyline_geometry.h"
#include "ui/map/web_mercator.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace korvane {

MapPolyline::MapPolyline(QQuickItem* parent)
    : MapShape(parent)
{
}

void MapPolyline::setPath(const QVariant& path)
{
    m_pathValue = path;
    m_points = geoPointsFromVariant(path);
    invalidateShape();
    Q_EMIT pathChanged();
}

void MapPolyline::setPoints(const QList<GeoPoint>& points)
{
    m_pathValue = QVariant();
    m_points.clear();
    for (const GeoPoint& point : points) {
        if (WebMercator::isValid(point))
            m_points.append(point);
    }
    invalidateShape();
    Q_EMIT pathChanged();
}

void MapPolyline::styleWasChanged()
{
    invalidateShape();
    Q_EMIT styleChanged();
}

void MapPolyline::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    styleWasChanged();
}

void MapPolyline::setLineWidth(double width)
{
    if (!std::isfinite(width) || width == m_width)
        return;
    m_width = std::max(0.0, width);
    styleWasChanged();
}

void MapPolyline::setBorderColor(const QColor& color)
{
    if (color == m_borderColor)
        return;
    m_borderColor = color;
    styleWasChanged();
}

void MapPolyline::setBorderWidth(double width)
{
    if (!std::isfinite(width) || width == m_borderWidth)
        return;
    m_borderWidth = std::max(0.0, width);
    styleWasChanged();
}

void MapPolyline::setDashPattern(const QList<double>& pattern)
{
    if (pattern == m_dashPattern)
        return;
    m_dashPattern.clear();
    // A pattern needs an even number of finite, non-negative parts with something drawn.
    double drawn = 0;
    for (double part : pattern) {
        if (!std::isfinite(part) || part < 0) {
            m_dashPattern.clear();
            break;
        }
        m_dashPattern.append(part);
    }
    if (m_dashPattern.size() % 2 == 1)
        m_dashPattern.append(m_dashPattern.last());
    for (qsizetype i = 0; i < m_dashPattern.size(); i += 2)
        drawn += m_dashPattern[i];
    if (drawn <= 0)
        m_dashPattern.clear();
    styleWasChanged();
}

void MapPolyline::setFitDashes(bool fit)
{
    if (fit == m_fitDashes)
        return;
    m_fitDashes = fit;
    styleWasChanged();
}

void MapPolyline::setOffset(double offset)
{
    if (!std::isfinite(offset) || offset == m_offset)
        return;
    m_offset = offset;
    styleWasChanged();
}

QList<QPointF> MapPolyline::screenPath(const MapCamera& camera) const
{
    QList<QPointF> screen;
    if (m_points.isEmpty())
        return screen;
    screen.reserve(m_points.size());
    // Each point on the copy of the world nearest the one before it; the first nearest the centre.
    QPointF previous = camera.nearestCopy(WebMercator::toWorld(m_points.first()));
    screen.append(camera.worldToScreen(previous));
    for (qsizetype i = 1; i < m_points.size(); ++i) {
        QPointF world = WebMercator::toWorld(m_points[i]);
        world.rx() += std::round(previous.x() - world.x());
        screen.append(camera.worldToScreen(world));
        previous = world;
    }
    return PolylineGeometry::offset(screen, m_offset);
}

QRectF MapPolyline::shapeBounds(const MapCamera& camera) const
{
    if (m_points.size() < 2 || m_width <= 0)
        return {};
    const double reach = m_width / 2 + m_borderWidth + 1;
    return PolylineGeometry::bounds(screenPath(camera)).adjusted(-reach, -reach, reach, reach);
}

void MapPolyline::paintShape(QPainter& painter, const MapCamera& camera, const QRectF& area)
{
    const QList<QPointF> path = screenPath(camera);
    const double reach = m_width / 2 + m_borderWidth + 1;
    const QList<PolylineRun> runs
        = PolylineGeometry::clip(path, area.adjusted(-reach, -reach, reach, reach));
    if (runs.isEmpty())
        return;
    const bool closed = path.size() > 2 && path.first() == path.last();
    const double stretch = m_dashPattern.isEmpty() || !m_fitDashes
        ? 1.0
        : PolylineGeometry::dashStretch(PolylineGeometry::length(path), m_dashPattern, closed);

    // QPen measures dashes in pen widths, so each pen gets the pattern in its own units.
    const auto strokeAll = [&](const QColor& color, double width) {
        if (width <= 0 || !color.isValid() || color.alpha() == 0)
            return;
        for (const PolylineRun& run : runs) {
            QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            if (!m_dashPattern.isEmpty()) {
                QList<qreal> pattern;
                for (double part : m_dashPattern)
                    pattern.append(std::max(1e-3, part * stretch / width));
                pen.setDashPattern(pattern);
                pen.setDashOffset(run.startLength / width);
            }
            painter.setPen(pen);
            QPainterPath line(run.points.first());
            for (qsizetype i = 1; i < run.points.size(); ++i)
                line.lineTo(run.points[i]);
            painter.drawPath(line);
        }
    };
    strokeAll(m_borderColor, m_width + 2 * m_borderWidth);
    strokeAll(m_color, m_width);
}

} // namespace korvane
