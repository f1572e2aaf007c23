#include "ui/map/map_shape.h"

#include "ui/map/map_view.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <cmath>
#include <memory>

namespace korvane {
namespace {

    // Painting is skipped for the part of the shape further than this share of the view beyond
    // its edges; panning that far moves the image without painting.
    constexpr double paintMargin = 0.25;
    // The image never grows past this many device pixels a side, whatever the screen.
    constexpr int maxImageSide = 8192;

    // Holds the texture of the shape's image: the image node itself is the backend's, so the
    // texture's lifetime is kept here.
    class ShapeNode : public QSGNode {
    public:
        std::unique_ptr<QSGTexture> texture;
        QSGImageNode* image = nullptr;
    };

} // namespace

MapShape::MapShape(QQuickItem* parent)
    : MapLayer(parent)
{
    setFlag(ItemHasContents);
}

MapShape::~MapShape() = default;

void MapShape::invalidateShape()
{
    m_dirty = true;
    polish();
}

void MapShape::clearImage()
{
    if (m_image.isNull())
        return;
    m_image = QImage();
    m_imageChanged = true;
    update();
}

void MapShape::updatePolish()
{
    MapView* view = map();
    if (!view || !view->isReady() || !isVisible()) {
        clearImage();
        return;
    }
    const MapCamera camera = view->camera();
    const QRectF viewRect(QPointF(0, 0), camera.viewport());
    const QRectF bounds = shapeBounds(camera);
    const QRectF needed = bounds.intersected(viewRect);
    if (needed.isEmpty()) {
        clearImage();
        m_dirty = true;
        return;
    }

    if (!m_dirty && !m_image.isNull() && camera.sameFrame(m_paintedCamera)) {
        // A pan moves everything by the same offset; the centres may sit on different copies of
        // the world, so the offset is taken the short way round.
        QPointF shift = m_paintedCamera.centreWorld() - camera.centreWorld();
        shift.rx() -= std::round(shift.x());
        const QPointF delta = camera.rotate(shift * camera.worldSize());
        const QRectF moved = m_imageRect.translated(delta);
        if (moved.contains(needed)) {
            m_imageRect = moved;
            m_paintedCamera = camera;
            update();
            return;
        }
    }

    const double marginX = viewRect.width() * paintMargin;
    const double marginY = viewRect.height() * paintMargin;
    const QRect area = bounds.intersected(viewRect.adjusted(-marginX, -marginY, marginX, marginY))
                           .toAlignedRect();
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(std::min(maxImageSide, int(std::ceil(area.width() * ratio))),
        std::min(maxImageSide, int(std::ceil(area.height() * ratio))));
    if (area.isEmpty() || pixels.isEmpty()) {
        clearImage();
        return;
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(
            pixels.width() / double(area.width()), pixels.height() / double(area.height()));
        painter.translate(-area.topLeft());
        paintShape(painter, camera, QRectF(area));
    }
    m_image = std::move(image);
    m_imageRect = QRectF(area);
    m_paintedCamera = camera;
    m_dirty = false;
    m_imageChanged = true;
    ++m_paintCount;
    update();
}

QSGNode* MapShape::updatePaintNode(QSGNode* node, UpdatePaintNodeData*)
{
    if (m_image.isNull()) {
        delete node;
        m_imageChanged = false;
        return nullptr;
    }
    auto* shape = static_cast<ShapeNode*>(node);
    if (!shape) {
        shape = new ShapeNode;
        shape->image = window()->createImageNode();
        shape->image->setOwnsTexture(false);
        shape->image->setFiltering(QSGTexture::Linear);
        shape->appendChildNode(shape->image);
        m_imageChanged = true;
    }
    if (m_imageChanged) {
        std::unique_ptr<QSGTexture> texture(window()->createTextureFromImage(m_image));
        shape->image->setTexture(texture.get());
        shape->texture = std::move(texture);
        m_imageChanged = false;
    }
    shape->image->setRect(m_imageRect);
    return shape;
}

} // namespace korvane
