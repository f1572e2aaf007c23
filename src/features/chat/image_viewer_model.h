#pragma once

#include "app/provider_subscription.h"
#include "core/images/uploaded_image.h"

#include "korvane_app_export.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace korvane {

class ProviderContainer;

// The state of the full-window picture viewer (ImageViewerModel { link }): the picture's own
// upload, looked up once when the viewer is made (its image-service id and the uploads' record)
// and dropped if the viewer is gone before the answer; which actions the bar offers (none
// without an uploader or off the image service, report for somebody's picture, delete for an
// own upload) and the busy ring while one runs; the zoom (scale and pan, zoomed above
// zoomedScale) and the drag down to close, active only while not zoomed, with the background's
// opacity. A drag that ends beyond closeDistance or faster than closeSpeed downwards asks to
// close; otherwise the picture is back at once. The speed comes from the input events' own
// timestamps, not from when this thread handled them, so a busy machine slows no flick. Made by
// QML (the container found through the engine) or by C++ with a container. UI thread.
class KORVANE_APP_EXPORT ImageViewerModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString link READ link WRITE setLink NOTIFY linkChanged)
    // An uploader exists and the picture is on the image service.
    Q_PROPERTY(bool hasActions READ hasActions NOTIFY actionsChanged)
    Q_PROPERTY(bool canReport READ canReport NOTIFY actionsChanged)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY actionsChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY actionsChanged)
    Q_PROPERTY(double dragOffset READ dragOffset NOTIFY dragOffsetChanged)
    Q_PROPERTY(double backgroundOpacity READ backgroundOpacity NOTIFY dragOffsetChanged)
    Q_PROPERTY(double scale READ scale NOTIFY zoomChanged)
    Q_PROPERTY(double panX READ panX NOTIFY zoomChanged)
    Q_PROPERTY(double panY READ panY NOTIFY zoomChanged)
    Q_PROPERTY(bool zoomed READ isZoomed NOTIFY zoomedChanged)

public:
    static constexpr double closeDistance = 120;
    static constexpr double closeSpeed = 800;
    static constexpr double maxDragOffset = 10000;
    static constexpr double zoomedScale = 1.01;
    static constexpr double maxScale = 5;
    static constexpr qsizetype maxReasonLength = 200;
    // Moves older than this at release do not count towards the release speed.
    static constexpr qint64 speedWindowMs = 100;

    explicit ImageViewerModel(QObject* parent = nullptr);
    ImageViewerModel(ProviderContainer& container, const QString& link, QObject* parent = nullptr);
    ~ImageViewerModel() override;

    QString link() const { return m_link; }
    void setLink(const QString& link);
    bool hasActions() const { return m_hasUploader && m_imageId.has_value(); }
    bool canReport() const { return hasActions() && !m_busy && !m_own; }
    bool canDelete() const { return hasActions() && !m_busy && m_own.has_value(); }
    bool isBusy() const { return m_busy; }
    double dragOffset() const { return m_dragOffset; }
    double backgroundOpacity() const;
    double scale() const { return m_scale; }
    double panX() const { return m_pan.x(); }
    double panY() const { return m_pan.y(); }
    bool isZoomed() const { return m_zoomed; }
    // The own upload of this picture, once the lookup found one.
    const std::optional<UploadedImage>& ownUpload() const { return m_own; }

    // The pointer on the picture, with the input events' timestamps in milliseconds (the view's
    // ImageViewerDragArea hands them in).
    void pointerDown(QPointF pos, qint64 ms);
    void pointerMove(QPointF pos, qint64 ms);
    void pointerUp(QPointF pos, qint64 ms);
    // Zooms by `factor` about the point (dx, dy) from the view's centre.
    Q_INVOKABLE void zoomAt(double factor, double dx, double dy);
    // A wheel turn of `angleDelta` eighths of a degree about (dx, dy) from the centre.
    Q_INVOKABLE void wheel(int angleDelta, double dx, double dy);

    // Reports the picture with `reason` (trimmed, at most maxReasonLength characters).
    Q_INVOKABLE void report(const QString& reason);
    // Deletes the own upload, evicts both cache entries of the picture and asks to close.
    Q_INVOKABLE void remove();
    Q_INVOKABLE void openInBrowser();

    QCoro::Task<void> reportTask(QString reason);
    QCoro::Task<void> removeTask();
    // The own-upload lookup, completing when its answer is in.
    QCoro::Task<void> lookupTask();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void linkChanged();
    void actionsChanged();
    void dragOffsetChanged();
    void zoomChanged();
    void zoomedChanged();
    // The viewer should close (dragged away, or its picture deleted).
    void closeRequested();

private:
    struct Sample {
        qint64 ms;
        double y;
    };

    void attach(ProviderContainer& container);
    void setBusy(bool busy);
    void setDragOffset(double offset);
    void setZoom(double scale, QPointF pan);

    QPointer<ProviderContainer> m_container;
    QString m_link;
    std::optional<QString> m_imageId;
    bool m_hasUploader = false;
    bool m_lookupStarted = false;
    std::optional<UploadedImage> m_own;
    bool m_busy = false;
    ProviderSubscription m_uploadsSubscription;

    double m_dragOffset = 0;
    double m_scale = 1;
    QPointF m_pan;
    bool m_zoomed = false;
    bool m_pressed = false;
    QPointF m_last;
    QList<Sample> m_samples;
};

} // namespace korvane
