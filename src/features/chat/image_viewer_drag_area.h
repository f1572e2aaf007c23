#pragma once

#include "features/chat/image_viewer_model.h"
#include "korvane_app_export.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace korvane {

// The picture viewer's pointer surface: the left button's press, moves and release reach its
// ImageViewerModel with the events' own timestamps, so the release speed is the speed of the
// gesture itself and not of how soon this thread got round to each event; a wheel turn zooms
// about the pointer. The press it takes stays with it (nothing under the viewer steals a drag).
// A pointer lost before its release leaves the drag where it was, until the next press. UI
// thread.
class KORVANE_APP_EXPORT ImageViewerDragArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(korvane::ImageViewerModel* model READ model WRITE setModel NOTIFY modelChanged)

public:
    explicit ImageViewerDragArea(QQuickItem* parent = nullptr);
    ~ImageViewerDragArea() override;

    ImageViewerModel* model() const { return m_model; }
    void setModel(ImageViewerModel* model);

Q_SIGNALS:
    void modelChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
#if QT_CONFIG(wheelevent)
    void wheelEvent(QWheelEvent* event) override;
#endif

private:
    QPointer<ImageViewerModel> m_model;
};

} // namespace korvane
