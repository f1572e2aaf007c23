#pragma once

#include "core/geo/geodesy.h"
#include "ui/map/map_shape.h"

#include <QColor>

namespace korvane {

// A filled circle on the ground: every point `radius` metres from the centre (on a sphere of
// the mean Earth radius), so its size on screen follows the zoom and its shape the Mercator
// stretch. Drawn as a polygon of 128 sides with an optional border. A centre that is not a usable
// coordinate, or a radius that is not a positive number, draws nothing.
class KORVANE_APP_EXPORT MapCircle : public korvane::MapShape {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(double latitude READ latitude WRITE setLatitude NOTIFY geometryChanged)
    Q_PROPERTY(double longitude READ longitude WRITE setLongitude NOTIFY geometryChanged)
    // Metres.
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY geometryChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY styleChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY styleChanged)
    Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth NOTIFY styleChanged)

public:
    static constexpr int segments = 128;

    explicit MapCircle(QQuickItem* parent = nullptr);

    double latitude() const { return m_centre.latitude; }
    void setLatitude(double latitude);
    double longitude() const { return m_centre.longitude; }
    void setLongitude(double longitude);
    double radius() const { return m_radius; }
    void setRadius(double metres);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);

    // The outline in view pixels at a camera; empty when the circle draws nothing.
    QList<QPointF> screenOutline(const MapCamera& camera) const;

Q_SIGNALS:
    void geometryChanged();
    void styleChanged();

protected:
    QRectF shapeBounds(const MapCamera& camera) const override;
    void paintShape(QPainter& painter, const MapCamera& camera, const QRectF& area) override;

private:
    void outlineChanged();

    GeoPoint m_centre;
    double m_radius = 0;
    QColor m_color { 0, 0, 0, 0 };
    QColor m_borderColor { Qt::black };
    double m_borderWidth = 0;
    QList<GeoPoint> m_outline;
};

} // namespace korvane
