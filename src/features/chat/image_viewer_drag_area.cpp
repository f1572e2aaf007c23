#include "features/chat/image_viewer_drag_area.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace korvane {

ImageViewerDragArea::ImageViewerDragArea(QQuickItem* parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
}

ImageViewerDragArea::~ImageViewerDragArea() = default;

void ImageViewerDragArea::setModel(ImageViewerModel* model)
{
    if (model == m_model)
        return;
    m_model = model;
    Q_EMIT modelChanged();
}

void ImageViewerDragArea::mousePressEvent(QMouseEvent* event)
{
    if (!m_model) {
        event->ignore();
        return;
    }
    // The drag belongs to the picture from its press on: no filtering parent takes it over.
    setKeepMouseGrab(true);
    m_model->pointerDown(event->position(), qint64(event->timestamp()));
    event->accept();
}

void ImageViewerDragArea::mouseMoveEvent(QMouseEvent* event)
{
    if (m_model)
        m_model->pointerMove(event->position(), qint64(event->timestamp()));
    event->accept();
}

void ImageViewerDragArea::mouseReleaseEvent(QMouseEvent* event)
{
    setKeepMouseGrab(false);
    if (m_model)
        m_model->pointerUp(event->position(), qint64(event->timestamp()));
    event->accept();
}

#if QT_CONFIG(wheelevent)
void ImageViewerDragArea::wheelEvent(QWheelEvent* event)
{
    if (!m_model) {
        event->ignore();
        return;
    }
    const QPointF fromCentre = event->position() - QPointF(width() / 2, height() / 2);
    m_model->wheel(event->angleDelta().y(), fromCentre.x(), fromCentre.y());
    event->accept();
}
#endif

} // namespace korvane
