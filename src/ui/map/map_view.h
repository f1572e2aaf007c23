#pragma once

#include "ui/map/map_camera.h"

#include "korvane_app_export.h"

#include <QColor>
#include <QQuickItem>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>

class QPointerEvent;

namespace korvane {

class MapLayer;

// The slippy map: a Web Mercator camera (centre, zoom, rotation) over the map's layers, which are
// its child items (tiles, shapes, markers, attribution) drawn in declaration order and clipped to
// the map. The map moves by drag with fling, wheel, pinch (with rotation only while rotation is
// enabled), double tap (one level in) and double-tap-drag (down zooms in, up zooms out); a drag
// that starts on a marker moves the map once it passes the drag threshold. Every change of the
// camera, from a gesture, an animation or a call, emits cameraChanged once; the zoom always
// stays within the limits. Lives on the GUI thread.
class KORVANE_APP_EXPORT MapView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(double latitude READ latitude WRITE setLatitude NOTIFY cameraChanged)
    Q_PROPERTY(double longitude READ longitude WRITE setLongitude NOTIFY cameraChanged)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY cameraChanged)
    // Degrees the map is turned clockwise, 0..360.
    Q_PROPERTY(double mapRotation READ mapRotation WRITE setMapRotation NOTIFY cameraChanged)
    Q_PROPERTY(double minimumZoom READ minimumZoom WRITE setMinimumZoom NOTIFY zoomLimitsChanged)
    Q_PROPERTY(double maximumZoom READ maximumZoom WRITE setMaximumZoom NOTIFY zoomLimitsChanged)
    // Whether a pinch may turn the map; calls may turn it always.
    Q_PROPERTY(bool rotationEnabled READ isRotationEnabled WRITE setRotationEnabled NOTIFY
            rotationEnabledChanged)
    // Whether the map takes pointer input at all.
    Q_PROPERTY(bool interactive READ isInteractive WRITE setInteractive NOTIFY interactiveChanged)
    // Drawn where no tile covers the map.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // True once the map has a size, so that projections and fits mean something.
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
    // True while a gesture or an animation moves the camera.
    Q_PROPERTY(bool moving READ isMoving NOTIFY movingChanged)

public:
    static constexpr double defaultMinimumZoom = 1;
    static constexpr double defaultMaximumZoom = 21;
    // Zoom levels per wheel notch and per pixel of double-tap-drag.
    static constexpr double wheelZoomStep = 0.5;
    static constexpr double dragZoomPixelsPerLevel = 100;

    explicit MapView(QQuickItem* parent = nullptr);
    ~MapView() override;

    const MapCamera& camera() const { return m_camera; }
    // Takes the camera with its zoom clamped to the limits and the map's own size.
    void setCamera(const MapCamera& camera);

    double latitude() const { return m_camera.centre().latitude; }
    void setLatitude(double latitude);
    double longitude() const { return m_camera.centre().longitude; }
    void setLongitude(double longitude);
    double zoom() const { return m_camera.zoom(); }
    void setZoom(double zoom);
    double mapRotation() const { return m_camera.rotation(); }
    void setMapRotation(double degrees);
    double minimumZoom() const { return m_minimumZoom; }
    void setMinimumZoom(double zoom);
    double maximumZoom() const { return m_maximumZoom; }
    void setMaximumZoom(double zoom);
    bool isRotationEnabled() const { return m_rotationEnabled; }
    void setRotationEnabled(bool enabled);
    bool isInteractive() const { return m_interactive; }
    void setInteractive(bool interactive);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    bool isReady() const { return m_ready; }
    bool isMoving() const { return m_moving; }

    // Position in the map of a point (on the copy of the world nearest the centre).
    Q_INVOKABLE QPointF project(double latitude, double longitude) const;
    // The point at a position in the map, as { latitude, longitude }.
    Q_INVOKABLE QVariantMap unproject(double x, double y) const;
    // Centres the map on the point, at `zoom` when it is a number; stops any motion.
    Q_INVOKABLE void jumpTo(double latitude, double longitude, double zoom = qQNaN());
    // Shows every point ({ latitude, longitude } objects) inside the map less `padding` on each
    // side, no closer than `maxZoom` when it is a number; false (and no change) without a usable
    // point or before the map has a size.
    Q_INVOKABLE bool fitBounds(
        const QVariant& points, double padding = 0, double maxZoom = qQNaN());
    // The same for points from C++.
    bool fitPoints(const QList<GeoPoint>& points, QMarginsF padding, double maxZoom);
    // Keeps the centre; the new zoom is clamped to the limits only.
    Q_INVOKABLE void zoomBy(double step);
    // Zoom to `zoom` keeping the point at (x, y) where it is; animated when asked.
    Q_INVOKABLE void zoomAround(double x, double y, double zoom, bool animated = false);
    Q_INVOKABLE void rotateTo(double degrees);
    Q_INVOKABLE void panBy(double dx, double dy);
    // Moves the camera to `target` over `durationMs`, easing out.
    void flyTo(const MapCamera& target, int durationMs = 300);
    // Ends a fling or an animation where it is.
    Q_INVOKABLE void stopMotion();

Q_SIGNALS:
    void cameraChanged();
    void zoomLimitsChanged();
    void rotationEnabledChanged();
    void interactiveChanged();
    void colorChanged();
    void readyChanged();
    void movingChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent* event) override;
    void touchUngrabEvent() override;
    void wheelEvent(QWheelEvent* event) override;
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;

private:
    friend class MapLayer;

    enum class Gesture { none, pressed, pan, secondPress, dragZoom, pinch };

    MapCamera clamped(MapCamera camera) const;
    void updateReady();
    void setMoving(bool moving);
    void updateMoving();
    void applyInteractive();

    // One pointer, in map coordinates; the return says whether the map took the gesture over.
    void pointerPressed(QPointF position, quint64 time, bool onChild);
    bool pointerMoved(QPointF position, quint64 time);
    void pointerReleased(QPointF position, quint64 time);
    void pinchStarted(QPointF a, QPointF b);
    void pinchMoved(QPointF a, QPointF b);
    void cancelGesture();
    // The map owns the event's points from now on; no child handler keeps them.
    void takeOver(QPointerEvent* event);
    // True when the map owns the touch from now on.
    bool handleTouch(QTouchEvent* event, bool fromChild);

    void animate(int durationMs, QEasingCurve easing, std::function<MapCamera(double)> step);
    void startFling(QPointF velocity);

    MapCamera m_camera;
    double m_minimumZoom = defaultMinimumZoom;
    double m_maximumZoom = defaultMaximumZoom;
    bool m_rotationEnabled = false;
    bool m_interactive = true;
    QColor m_color { 0xE0, 0xE0, 0xE0 };
    bool m_ready = false;
    bool m_moving = false;

    Gesture m_gesture = Gesture::none;
    QPointF m_pressPosition;
    QPointF m_lastPosition;
    // The last tap on the map itself, for double taps.
    QPointF m_tapPosition;
    quint64 m_tapTime = 0;
    bool m_hasTap = false;
    double m_gestureStartZoom = 0;
    // Recent pointer positions for the fling's speed.
    std::deque<std::pair<quint64, QPointF>> m_samples;
    // Pinch: the camera, the point between the fingers, their distance and angle at the start.
    MapCamera m_pinchCamera;
    QPointF m_pinchWorld;
    double m_pinchDistance = 0;
    double m_pinchAngle = 0;
    bool m_pinchRotating = false;
    int m_touchIds[2] = { -1, -1 };
    bool m_touchPinch = false;

    QQuickItem* m_repaintCover;
    // The layers whose map this is (kept by MapLayer); released first on destruction.
    QList<MapLayer*> m_layers;
    QVariantAnimation m_animation;
    std::function<MapCamera(double)> m_animationStep;
};

} // namespace korvane
