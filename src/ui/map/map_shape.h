#pragma once

#include "ui/map/map_camera.h"
#include "ui/map/map_layer.h"

#include <QImage>

class QPainter;

namespace korvane {

// Base of the map's vector shapes (lines, circles): the shape is painted with QPainter into an
// image of the part of it that is on screen plus a margin, which the scene graph shows as one
// texture, so shapes look the same with every scene graph backend. Panning within the margin
// moves the image instead of painting again; a zoom, a rotation or a change of the shape paints
// it again. Painting runs on the GUI thread during the polish of a frame.
class KORVANE_APP_EXPORT MapShape : public korvane::MapLayer {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit MapShape(QQuickItem* parent = nullptr);
    ~MapShape() override;

    // Where the last painted image lies in the map, for tests; null when nothing is drawn.
    QRectF paintedArea() const { return m_image.isNull() ? QRectF() : m_imageRect; }
    // How many times the shape has been painted.
    int paintCount() const { return m_paintCount; }

protected:
    // The view rectangle outside which the shape draws nothing at this camera; empty when it
    // draws nothing at all.
    virtual QRectF shapeBounds(const MapCamera& camera) const = 0;
    // Paints the shape in view pixels; only `area` will be seen.
    virtual void paintShape(QPainter& painter, const MapCamera& camera, const QRectF& area) = 0;
    // The shape changed: paint it again in the next frame.
    void invalidateShape();

    void updatePolish() override;
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;

private:
    void clearImage();

    QImage m_image;
    // Where the image goes in view pixels.
    QRectF m_imageRect;
    MapCamera m_paintedCamera;
    bool m_dirty = true;
    bool m_imageChanged = false;
    int m_paintCount = 0;
};

} // namespace korvane
