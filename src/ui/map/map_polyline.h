#pragma once

#include "core/geo/geodesy.h"
#include "ui/map/map_shape.h"

#include <QColor>
#include <QList>
#include <QVariant>

namespace korvane {

// A line through geographic points: a stroke of `lineWidth` pixels with round caps and joins, an
// optional border of `borderWidth` on each side beneath it, optional dashes (pixel lengths,
// alternately drawn and skipped, stretched to fit the line when `fitDashes` is set), and an
// optional sideways `offset` in pixels to the left of the direction of travel, which keeps two
// lines over the same pair of points apart. Consecutive points are joined the short way round
// the antimeridian. Points that are not usable coordinates are skipped.
class KORVANE_APP_EXPORT MapPolyline : public korvane::MapShape {
    Q_OBJECT
    QML_ELEMENT

    // A list of { latitude, longitude } objects.
    Q_PROPERTY(QVariant path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY styleChanged)
    // Pixels; named so as not to hide the item's own width.
    Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY styleChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY styleChanged)
    Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth NOTIFY styleChanged)
    // Pixel lengths: drawn, skipped, drawn, ...; empty for a solid line.
    Q_PROPERTY(QList<double> dashPattern READ dashPattern WRITE setDashPattern NOTIFY styleChanged)
    Q_PROPERTY(bool fitDashes READ fitDashes WRITE setFitDashes NOTIFY styleChanged)
    Q_PROPERTY(double offset READ offset WRITE setOffset NOTIFY styleChanged)
    // How many usable points the path has.
    Q_PROPERTY(int pointCount READ pointCount NOTIFY pathChanged)

public:
    explicit MapPolyline(QQuickItem* parent = nullptr);

    QVariant path() const { return m_pathValue; }
    void setPath(const QVariant& path);
    const QList<GeoPoint>& points() const { return m_points; }
    void setPoints(const QList<GeoPoint>& points);
    int pointCount() const { return static_cast<int>(m_points.size()); }
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    double lineWidth() const { return m_width; }
    void setLineWidth(double width);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    QList<double> dashPattern() const { return m_dashPattern; }
    void setDashPattern(const QList<double>& pattern);
    bool fitDashes() const { return m_fitDashes; }
    void setFitDashes(bool fit);
    double offset() const { return m_offset; }
    void setOffset(double offset);

    // The line in view pixels at a camera, offset applied.
    QList<QPointF> screenPath(const MapCamera& camera) const;

Q_SIGNALS:
    void pathChanged();
    void styleChanged();

protected:
    QRectF shapeBounds(const MapCamera& camera) const override;
    void paintShape(QPainter& painter, const MapCamera& camera, const QRectF& area) override;

private:
    void styleWasChanged();

    QVariant m_pathValue;
    QList<GeoPoint> m_points;
    QColor m_color { Qt::black };
    double m_width = 3;
    QColor m_borderColor { Qt::white };
    double m_borderWidth = 0;
    QList<double> m_dashPattern;
    bool m_fitDashes = true;
    double m_offset = 0;
};

} // namespace korvane
