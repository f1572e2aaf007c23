/*
 * Keeps one camera for the map and turns input and calls into changes of it. Mouse, touch and
 * child item events feed a small gesture state machine of press, pan, double-tap zoom and pinch,
 * while wheel turns, trackpad gestures and calls such as jumps and flights bypass it. These paths
 * meet in setCamera, which fits the camera to the item's size and zoom limits and signals only a
 * real change. Timed motion shares a single animation whose step function makes a camera from the
 * progress, and new input stops it before moving the camera itself.
 */
#include "ui/map/map_view.h"

#include "ui/map/map_coordinates.h"
#include "ui/map/map_layer.h"
#include "ui/map/web_mercator.h"

#include <QGuiApplication>
#include <QNativeGestureEvent>
#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QSGRendererInterface>
#include <QStyleHints>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace korvane {
namespace {

    // A fling starts from the pointer's speed over its last moments before the release; a
    // pointer that rested longer than that before letting go does not fling.
    constexpr quint64 flingSampleWindowMs = 100;
    constexpr quint64 flingRestMs = 50;
    constexpr double flingMinSpeed = 150; // px/s
    constexpr double flingMaxSpeed = 5000; // px/s
    constexpr int flingDurationMs = 800;
    constexpr int doubleTapZoomMs = 250;
    // How far apart the two taps of a double tap may be.
    constexpr double doubleTapSlop = 24;
    // A pinch turns the map only once the fingers have turned this far, so that zooming alone
    // does not tilt north away.
    constexpr double rotationThreshold = 15;

    double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

    // The direction from a to b in degrees. Screen y grows downwards, so a positive angle is
    // clockwise as seen by the user.
    double angleOf(QPointF a, QPointF b)
    {
        return std::atan2(b.y() - a.y(), b.x() - a.x()) * 180.0 / std::numbers::pi;
    }

    // The difference of two angles in -180..180.
    double angleDelta(double to, double from)
    {
        // fmod keeps the sign of the difference, so one correction by a full turn is enough. From
        // 350 to 10 the difference is -340, which becomes 20. Exactly -180 becomes 180, so a half
        // turn has one form only.
        double d = std::fmod(to - from, 360.0);
        if (d > 180)
            d -= 360;
        else if (d <= -180)
            d += 360;
        return d;
    }

    // Tells the software scene graph, before anything else on the map, that the whole map is to
    // be drawn again. A moving map moves every item on it, and without this the software
    // renderer merges the small areas of the moved items one at a time, at a cost that grows
    // with the square of their number. Other scene graphs draw everything anyway and get nothing.
    class RepaintCover : public QQuickItem {
    public:
        explicit RepaintCover(QQuickItem* parent)
            : QQuickItem(parent)
        {
            setFlag(ItemHasContents);
            setAcceptedMouseButtons(Qt::NoButton);
            // Above every layer, so that the renderer meets it first.
            setZ(1e9);
        }

    protected:
        QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData*) override
        {
            // Deleting the old node and returning null leaves no cover in the scene graph, also
            // when one had been made before.
            if (window()->rendererInterface()->graphicsApi() != QSGRendererInterface::Software) {
                delete node;
                return nullptr;
            }
            auto* cover = static_cast<QSGRectangleNode*>(node);
            if (!cover) {
                cover = window()->createRectangleNode();
                cover->setColor(Qt::transparent);
            }
            cover->setRect(boundingRect());
            // Marked by hand because the rectangle is usually the same as last time, and setting
            // an equal one need not count as a change. The renderer has to see a change here
            // whenever the camera has moved.
            cover->markDirty(QSGNode::DirtyGeometry);
            return cover;
        }
    };

} // namespace

MapView::MapView(QQuickItem* parent)
    : QQuickItem(parent)
    , m_camera(GeoPoint {}, 0, 0, QSizeF())
    , m_repaintCover(new RepaintCover(this))
{
    setFlag(ItemHasContents);
    setClip(true);
    applyInteractive();
    // The animation carries only a progress from 0 to 1, bent by its easing curve; m_animationStep
    // turns that into a camera. One object therefore serves flings, flights and animated zooms,
    // and only one of them can run at a time.
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_animationStep)
            setCamera(m_animationStep(value.toDouble()));
    });
    // This signal comes when an animation reaches its natural end, not when stop() is called,
    // which is why stopMotion updates the moving state itself.
    connect(&m_animation, &QAbstractAnimation::finished, this, [this] { updateMoving(); });
}

MapView::~MapView()
{
    // Stopped first, so that no animation step moves the camera while the layers are being
    // detached. The layer list is emptied before the loop walks its old contents, so nothing that
    // setMap does to m_layers can disturb the iteration.
    m_animation.stop();
    // The layers let go of the map while it is still a MapView: the QQuickItem destructor takes
    // the children out afterwards, and a layer told of that must find no map to look at.
    for (MapLayer* layer : std::exchange(m_layers, {}))
        layer->setMap(nullptr);
}

MapCamera MapView::clamped(MapCamera camera) const
{
    camera = camera.withViewport(size());
    // While the component is still being built, its properties arrive one by one, and a zoom may
    // be set before the limits that permit it. Limiting it here would lose that value;
    // componentComplete sends the camera through again once the limits are known.
    if (!isComponentComplete())
        return camera;
    // std::clamp needs its lower bound not to exceed the upper one. With a minimum of 10 and a
    // maximum of 8, both bounds become 10, so the minimum wins. The other clamps of the zoom use
    // the same guard.
    const double zoom
        = std::clamp(camera.zoom(), m_minimumZoom, std::max(m_minimumZoom, m_maximumZoom));
    return camera.withZoom(zoom);
}

void MapView::setCamera(const MapCamera& camera)
{
    // Compared after clamping, so a request beyond a limit that the camera already sits at changes
    // nothing and emits nothing.
    const MapCamera next = clamped(camera);
    if (next == m_camera)
        return;
    m_camera = next;
    m_repaintCover->update();
    Q_EMIT cameraChanged();
}

void MapView::setLatitude(double latitude)
{
    if (!std::isfinite(latitude) || std::abs(latitude) > 90)
        return;
    setCamera(m_camera.withCentre(GeoPoint { latitude, longitude() }));
}

void MapView::setLongitude(double longitude)
{
    if (!std::isfinite(longitude))
        return;
    setCamera(m_camera.withCentre(GeoPoint { latitude(), longitude }));
}

void MapView::setZoom(double zoom) { setCamera(m_camera.withZoom(zoom)); }

void MapView::setMapRotation(double degrees) { setCamera(m_camera.withRotation(degrees)); }

void MapView::setMinimumZoom(double zoom)
{
    if (!std::isfinite(zoom) || zoom == m_minimumZoom)
        return;
    m_minimumZoom = zoom;
    Q_EMIT zoomLimitsChanged();
    // Passing the current camera through again applies the new limit: a map at zoom 2 whose
    // minimum becomes 4 moves to 4. Listeners hear of the limits before they hear of the camera.
    setCamera(m_camera);
}

void MapView::setMaximumZoom(double zoom)
{
    if (!std::isfinite(zoom) || zoom == m_maximumZoom)
        return;
    m_maximumZoom = zoom;
    Q_EMIT zoomLimitsChanged();
    setCamera(m_camera);
}

void MapView::setRotationEnabled(bool enabled)
{
    if (enabled == m_rotationEnabled)
        return;
    m_rotationEnabled = enabled;
    Q_EMIT rotationEnabledChanged();
}

void MapView::setInteractive(bool interactive)
{
    if (interactive == m_interactive)
        return;
    m_interactive = interactive;
    // The gesture is dropped before the flags change, since the handlers ignore new input from
    // then on and a half-done drag would never see its release. Calls such as flyTo still move a
    // map that is not interactive.
    if (!interactive) {
        cancelGesture();
        stopMotion();
    }
    applyInteractive();
    Q_EMIT interactiveChanged();
}

void MapView::applyInteractive()
{
    setAcceptedMouseButtons(m_interactive ? Qt::LeftButton : Qt::NoButton);
    setAcceptTouchEvents(m_interactive);
    setFiltersChildMouseEvents(m_interactive);
}

void MapView::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void MapView::updateReady()
{
    const bool ready = isComponentComplete() && width() > 0 && height() > 0;
    if (ready == m_ready)
        return;
    m_ready = ready;
    Q_EMIT readyChanged();
}

void MapView::setMoving(bool moving)
{
    if (moving == m_moving)
        return;
    m_moving = moving;
    Q_EMIT movingChanged();
}

// Derives the moving state from the gesture and the animation, so whatever starts or ends either
// of them must call this. A press that has not yet passed the drag threshold does not count as
// moving.
void MapView::updateMoving()
{
    setMoving(m_gesture == Gesture::pan || m_gesture == Gesture::dragZoom
        || m_gesture == Gesture::pinch || m_animation.state() == QAbstractAnimation::Running);
}

QPointF MapView::project(double latitude, double longitude) const
{
    const GeoPoint point { latitude, longitude };
    if (!WebMercator::isValid(point))
        return { qQNaN(), qQNaN() };
    return m_camera.project(point);
}

QVariantMap MapView::unproject(double x, double y) const
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return {};
    return variantFromGeoPoint(m_camera.unproject(QPointF(x, y)));
}

void MapView::jumpTo(double latitude, double longitude, double zoom)
{
    const GeoPoint point { latitude, longitude };
    if (!WebMercator::isValid(point))
        return;
    stopMotion();
    MapCamera camera = m_camera.withCentre(point);
    if (std::isfinite(zoom))
        camera = camera.withZoom(zoom);
    setCamera(camera);
}

bool MapView::fitBounds(const QVariant& points, double padding, double maxZoom)
{
    const double p = std::isfinite(padding) ? std::max(0.0, padding) : 0.0;
    return fitPoints(geoPointsFromVariant(points), QMarginsF(p, p, p, p), maxZoom);
}

// Fits the points under the current rotation. When the item has no size or no camera fits, it
// returns false and leaves the camera and any running motion untouched.
bool MapView::fitPoints(const QList<GeoPoint>& points, QMarginsF padding, double maxZoom)
{
    if (width() <= 0 || height() <= 0)
        return false;
    // The caller's limit can only lower the map's own maximum; a non-finite one means no extra
    // limit.
    const double upper = std::isfinite(maxZoom) ? std::min(maxZoom, m_maximumZoom) : m_maximumZoom;
    const auto camera
        = MapCamera::fitting(points, size(), padding, m_camera.rotation(), m_minimumZoom, upper);
    if (!camera)
        return false;
    stopMotion();
    setCamera(*camera);
    return true;
}

void MapView::zoomBy(double step)
{
    if (!std::isfinite(step))
        return;
    stopMotion();
    setCamera(m_camera.withZoom(m_camera.zoom() + step));
}

void MapView::zoomAround(double x, double y, double zoom, bool animated)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(zoom))
        return;
    stopMotion();
    const QPointF position(x, y);
    // Limited before the animation starts. Otherwise the steps would run into the limit in
    // setCamera early and the map would stand still for the rest of the time.
    const double target = std::clamp(zoom, m_minimumZoom, std::max(m_minimumZoom, m_maximumZoom));
    if (!animated) {
        setCamera(m_camera.zoomedAround(position, target));
        return;
    }
    const MapCamera start = m_camera;
    // The world point under the position is taken once from the starting camera and pinned there
    // at every step, so rounding does not add up from frame to frame.
    const QPointF anchor = start.screenToWorld(position);
    animate(doubleTapZoomMs, QEasingCurve::OutCubic, [start, anchor, position, target](double t) {
        const double z = start.zoom() + (target - start.zoom()) * t;
        return start.withZoom(z).withWorldAt(anchor, position);
    });
}

void MapView::rotateTo(double degrees)
{
    if (!std::isfinite(degrees))
        return;
    stopMotion();
    setCamera(m_camera.withRotation(degrees));
}

void MapView::panBy(double dx, double dy)
{
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    stopMotion();
    setCamera(m_camera.pannedBy(QPointF(dx, dy)));
}

void MapView::flyTo(const MapCamera& target, int durationMs)
{
    const MapCamera start = m_camera;
    // Clamped before the comparison, so a flight to a zoom outside the limits ends at the limit,
    // and one that would change nothing starts no animation.
    const MapCamera end = clamped(target);
    if (durationMs <= 0 || start == end) {
        stopMotion();
        setCamera(end);
        return;
    }
    // The centre and the rotation go the short way round.
    QPointF shift = end.centreWorld() - start.centreWorld();
    // The world is one unit wide, so dropping whole units leaves at most half a world to cross.
    // From x 0.9 to 0.1 the shift is -0.8, which rounds to -1 and becomes 0.2: the flight goes
    // east across the seam.
    shift.rx() -= std::round(shift.x());
    const double turn = angleDelta(end.rotation(), start.rotation());
    animate(durationMs, QEasingCurve::OutCubic, [start, end, shift, turn](double t) {
        return start.withZoom(start.zoom() + (end.zoom() - start.zoom()) * t)
            .withRotation(start.rotation() + turn * t)
            .withCentreWorld(start.centreWorld() + shift * t);
    });
}

void MapView::stopMotion()
{
    if (m_animation.state() != QAbstractAnimation::Stopped)
        m_animation.stop();
    // With no step set, a late value from the animation leaves the camera alone.
    m_animationStep = nullptr;
    updateMoving();
}

void MapView::animate(int durationMs, QEasingCurve easing, std::function<MapCamera(double)> step)
{
    m_animation.stop();
    // The step is replaced only after the old motion has stopped and before the new one starts, so
    // no value reaches the wrong step. Updating the moving state last lets one motion follow
    // another without a false stop between them.
    m_animationStep = std::move(step);
    m_animation.setDuration(durationMs);
    m_animation.setEasingCurve(easing);
    m_animation.start();
    updateMoving();
}

void MapView::startFling(QPointF velocity)
{
    const double speed = std::hypot(velocity.x(), velocity.y());
    if (speed < flingMinSpeed)
        return;
    // Both components shrink by the same factor, which keeps the direction: (6000, 8000) has speed
    // 10000 and becomes (3000, 4000).
    if (speed > flingMaxSpeed)
        velocity *= flingMaxSpeed / speed;
    // An ease-out cubic starts at three times its mean speed, so this distance carries the
    // pointer's speed on without a jolt.
    const QPointF travel = velocity * (flingDurationMs / 1000.0 / 3.0);
    const MapCamera start = m_camera;
    animate(flingDurationMs, QEasingCurve::OutCubic,
        [start, travel](double t) { return start.pannedBy(travel * t); });
}

void MapView::componentComplete()
{
    QQuickItem::componentComplete();
    setCamera(m_camera);
    updateReady();
}

void MapView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Moving the item alone does not affect the camera. A new size does: setCamera reads it
    // through clamped(), which is why passing the unchanged camera is enough.
    if (newGeometry.size() != oldGeometry.size()) {
        m_repaintCover->setSize(newGeometry.size());
        setCamera(m_camera);
        update();
    }
    updateReady();
}

// Draws only the background colour. The layers are child items with nodes of their own, and the
// rectangle is kept from one frame to the next.
QSGNode* MapView::updatePaintNode(QSGNode* node, UpdatePaintNodeData*)
{
    auto* background = static_cast<QSGRectangleNode*>(node);
    if (!background)
        background = window()->createRectangleNode();
    background->setRect(boundingRect());
    background->setColor(m_color);
    return background;
}

// ---- gestures ----

void MapView::pointerPressed(QPointF position, quint64 time, bool onChild)
{
    // A press halts a fling or flight at once, so the map stays under the finger.
    stopMotion();
    const auto* hints = QGuiApplication::styleHints();
    // The times are unsigned, so a press stamped earlier than the tap gives a huge difference and
    // is not taken for a second one. A press on a child never counts as the second of a double
    // tap.
    const bool second = m_hasTap && !onChild
        && time - m_tapTime <= static_cast<quint64>(hints->mouseDoubleClickInterval())
        && distance(position, m_tapPosition) <= doubleTapSlop;
    m_gesture = second ? Gesture::secondPress : Gesture::pressed;
    m_pressPosition = position;
    m_lastPosition = position;
    m_gestureStartZoom = m_camera.zoom();
    m_samples.clear();
    m_samples.emplace_back(time, position);
}

bool MapView::pointerMoved(QPointF position, quint64 time)
{
    const double threshold = QGuiApplication::styleHints()->startDragDistance();
    switch (m_gesture) {
    case Gesture::pressed:
        if (distance(position, m_pressPosition) <= threshold)
            return false;
        m_gesture = Gesture::pan;
        m_hasTap = false;
        updateMoving();
        [[fallthrough]];
    case Gesture::pan:
        // On the way in from pressed, m_lastPosition is still the press position. The first step
        // therefore includes the distance used up by the threshold, and the grabbed point returns
        // under the pointer.
        setCamera(m_camera.pannedBy(position - m_lastPosition));
        m_lastPosition = position;
        m_samples.emplace_back(time, position);
        // Old samples go from the front so that the release speed reflects recent movement. Two
        // are always kept, because a speed needs a pair of points even when events come slowly.
        while (m_samples.size() > 2 && time - m_samples.front().first > flingSampleWindowMs)
            m_samples.pop_front();
        return true;
    case Gesture::secondPress:
        if (distance(position, m_pressPosition) <= threshold)
            return false;
        m_gesture = Gesture::dragZoom;
        m_hasTap = false;
        updateMoving();
        [[fallthrough]];
    case Gesture::dragZoom: {
        // Measured from the press and not from the last event, so bringing the pointer back to the
        // press height brings back the starting zoom, and hitting a limit leaves no lasting
        // offset.
        const double zoom = std::clamp(
            m_gestureStartZoom + (position.y() - m_pressPosition.y()) / dragZoomPixelsPerLevel,
            m_minimumZoom, std::max(m_minimumZoom, m_maximumZoom));
        setCamera(m_camera.zoomedAround(m_pressPosition, zoom));
        return true;
    }
    case Gesture::pinch:
        return true;
    case Gesture::none:
        break;
    }
    return false;
}

void MapView::pointerReleased(QPointF position, quint64 time)
{
    // Cleared before the switch, since the fling and the double-tap zoom started below update the
    // moving state, which must then depend on the animation and not on the finished drag.
    const Gesture gesture = std::exchange(m_gesture, Gesture::none);
    switch (gesture) {
    case Gesture::pressed:
        m_hasTap = true;
        m_tapTime = time;
        m_tapPosition = position;
        break;
    case Gesture::secondPress:
        m_hasTap = false;
        zoomAround(position.x(), position.y(), m_camera.zoom() + 1, true);
        break;
    case Gesture::pan:
        // There may be no samples at all: after a pinch the remaining finger pans with an empty
        // list, and lifting it without a move must not fling.
        if (!m_samples.empty() && time - m_samples.back().first <= flingRestMs) {
            const auto& [firstTime, firstPosition] = m_samples.front();
            const auto& [lastTime, lastPosition] = m_samples.back();
            // Equal times would divide by zero, and a later first time would wrap round in the
            // unsigned subtraction.
            if (lastTime > firstTime) {
                const double seconds = (lastTime - firstTime) / 1000.0;
                startFling((lastPosition - firstPosition) / seconds);
            }
        }
        break;
    case Gesture::dragZoom:
    case Gesture::pinch:
    case Gesture::none:
        break;
    }
    m_samples.clear();
    updateMoving();
}

void MapView::pinchStarted(QPointF a, QPointF b)
{
    stopMotion();
    m_gesture = Gesture::pinch;
    m_hasTap = false;
    // The whole pinch is computed from this starting camera and the world point between the
    // fingers, so the moves do not accumulate error. The distance is at least 1, as it is divided
    // by later.
    m_pinchCamera = m_camera;
    m_pinchWorld = m_camera.screenToWorld((a + b) / 2);
    m_pinchDistance = std::max(1.0, distance(a, b));
    m_pinchAngle = angleOf(a, b);
    m_pinchRotating = false;
    updateMoving();
}

void MapView::pinchMoved(QPointF a, QPointF b)
{
    // Doubling the distance between the fingers adds one zoom level, halving it takes one away:
    // 100 to 200 pixels gives log2(2) = 1. The floor of 1 keeps the logarithm finite when the
    // fingers meet.
    const double zoom = std::clamp(
        m_pinchCamera.zoom() + std::log2(std::max(1.0, distance(a, b)) / m_pinchDistance),
        m_minimumZoom, std::max(m_minimumZoom, m_maximumZoom));
    double rotation = m_pinchCamera.rotation();
    if (m_rotationEnabled) {
        double turn = angleDelta(angleOf(a, b), m_pinchAngle);
        if (!m_pinchRotating && std::abs(turn) > rotationThreshold) {
            // Start turning from here rather than jumping by the threshold.
            m_pinchRotating = true;
            // At a turn of 16 degrees the reference moves by 15, so the map starts with a turn of
            // 1. Once turning has begun it follows the fingers without a threshold until the next
            // pinch.
            m_pinchAngle += turn > 0 ? rotationThreshold : -rotationThreshold;
            turn = angleDelta(angleOf(a, b), m_pinchAngle);
        }
        if (m_pinchRotating)
            rotation += turn;
    }
    // The world point is pinned last, because a change of zoom or rotation would shift it away
    // from the middle of the fingers again.
    setCamera(
        m_pinchCamera.withZoom(zoom).withRotation(rotation).withWorldAt(m_pinchWorld, (a + b) / 2));
}

void MapView::cancelGesture()
{
    m_gesture = Gesture::none;
    m_touchPinch = false;
    m_samples.clear();
    updateMoving();
}

// Serves touches on the map itself and those filtered from its children, and returns whether the
// map has claimed the event. Two or more fingers pinch; a single one goes through the same pointer
// functions as the mouse.
bool MapView::handleTouch(QTouchEvent* event, bool fromChild)
{
    QList<const QEventPoint*> active;
    for (const QEventPoint& point : event->points()) {
        if (point.state() != QEventPoint::Released)
            active.append(&point);
    }
    auto local = [this](const QEventPoint& point) { return mapFromScene(point.scenePosition()); };

    if (active.size() >= 2) {
        const QEventPoint* a = nullptr;
        const QEventPoint* b = nullptr;
        for (const QEventPoint* point : active) {
            if (point->id() == m_touchIds[0])
                a = point;
            else if (point->id() == m_touchIds[1])
                b = point;
        }
        // The pinch follows two fingers by id, as their order may change. If either one is gone
        // while two others are down, a new pinch starts from the current camera, so the map does
        // not jump to the new pair.
        if (!m_touchPinch || !a || !b) {
            m_touchPinch = true;
            m_touchIds[0] = active[0]->id();
            m_touchIds[1] = active[1]->id();
            pinchStarted(local(*active[0]), local(*active[1]));
        } else {
            pinchMoved(local(*a), local(*b));
        }
        takeOver(event);
        return true;
    }
    if (m_touchPinch) {
        // One finger left the pinch: the other one drags on from where it is.
        m_touchPinch = false;
        // If both fingers left together, the gesture just ends. Otherwise the pan begins at the
        // remaining finger's position, with the samples emptied so that the pinch adds nothing to
        // a later fling.
        m_gesture = Gesture::none;
        if (active.size() == 1) {
            m_gesture = Gesture::pan;
            m_lastPosition = local(*active[0]);
            m_samples.clear();
        }
        updateMoving();
        return true;
    }
    if (event->points().isEmpty())
        return false;
    const QEventPoint& point = event->points().constFirst();
    const QPointF position = local(point);
    bool took = false;
    switch (point.state()) {
    case QEventPoint::Pressed:
        pointerPressed(position, event->timestamp(), fromChild);
        break;
    case QEventPoint::Updated:
    case QEventPoint::Stationary:
        took = pointerMoved(position, event->timestamp());
        break;
    case QEventPoint::Released:
        if (fromChild && (m_gesture == Gesture::pressed || m_gesture == Gesture::secondPress)) {
            // A tap on a marker belongs to the marker.
            m_gesture = Gesture::none;
        } else {
            // Read before pointerReleased, which resets the gesture.
            took = m_gesture != Gesture::none;
            pointerReleased(position, event->timestamp());
        }
        break;
    default:
        break;
    }
    if (took)
        takeOver(event);
    return took;
}

bool MapView::event(QEvent* event)
{
    // Trackpad gestures arrive as small changes and act on the camera directly, without touching
    // m_gesture, so they do not report the map as moving.
    if (event->type() == QEvent::NativeGesture && m_interactive) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        const QPointF position = gesture->position();
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            stopMotion();
            break;
        case Qt::ZoomNativeGesture: {
            // The value is a relative change of scale: 1.0 doubles it and adds one level. The
            // floor of 0.01 keeps the logarithm defined for values of -1 and below.
            const double zoom
                = std::clamp(m_camera.zoom() + std::log2(std::max(0.01, 1 + gesture->value())),
                    m_minimumZoom, std::max(m_minimumZoom, m_maximumZoom));
            setCamera(m_camera.zoomedAround(position, zoom));
            break;
        }
        case Qt::RotateNativeGesture:
            if (m_rotationEnabled)
                setCamera(m_camera.rotatedAround(position, m_camera.rotation() - gesture->value()));
            break;
        default:
            break;
        }
        event->accept();
        return true;
    }
    return QQuickItem::event(event);
}

void MapView::mousePressEvent(QMouseEvent* event)
{
    if (!m_interactive || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pointerPressed(event->position(), event->timestamp(), false);
    event->accept();
}

void MapView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_gesture == Gesture::none) {
        event->ignore();
        return;
    }
    // Until the threshold is passed the pointer is not taken over, so a plain click remains
    // available to handlers under it.
    if (pointerMoved(event->position(), event->timestamp()))
        takeOver(event);
    event->accept();
}

void MapView::takeOver(QPointerEvent* event)
{
    // A tap handler of a marker under the pointer must not take the end of a drag for a tap.
    for (const QEventPoint& point : event->points()) {
        event->clearPassiveGrabbers(point);
        event->setExclusiveGrabber(point, this);
    }
}

void MapView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_gesture == Gesture::none) {
        event->ignore();
        return;
    }
    pointerReleased(event->position(), event->timestamp());
    event->accept();
}

void MapView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Double taps are told apart by the press times, for mouse and touch alike; the system's own
    // double click, by its own rule, marks the second press too.
    if (m_gesture == Gesture::pressed && m_hasTap
        && distance(event->position(), m_tapPosition) <= doubleTapSlop)
        m_gesture = Gesture::secondPress;
    event->accept();
}

void MapView::mouseUngrabEvent()
{
    // A pinch is driven by touch events, so losing the mouse grab does not end it; losing the
    // touch grab does.
    if (m_gesture != Gesture::pinch)
        cancelGesture();
}

void MapView::touchEvent(QTouchEvent* event)
{
    if (!m_interactive) {
        event->ignore();
        return;
    }
    handleTouch(event, false);
    event->accept();
}

void MapView::touchUngrabEvent() { cancelGesture(); }

void MapView::wheelEvent(QWheelEvent* event)
{
    // The angle comes in eighths of a degree, 120 to a usual notch, so a fine wheel reporting 60
    // zooms by half a step. Purely horizontal scrolling gives 0 and is left to other items.
    const double notches = event->angleDelta().y() / 120.0;
    if (!m_interactive || notches == 0) {
        event->ignore();
        return;
    }
    stopMotion();
    const double zoom = std::clamp(m_camera.zoom() + notches * wheelZoomStep, m_minimumZoom,
        std::max(m_minimumZoom, m_maximumZoom));
    setCamera(m_camera.zoomedAround(event->position(), zoom));
    event->accept();
}

// Watches the children's events so that a drag may start on a marker. Returning false lets the
// child have the event too; returning true keeps it from the child.
bool MapView::childMouseEventFilter(QQuickItem* item, QEvent* event)
{
    Q_UNUSED(item);
    if (!m_interactive || !isVisible() || !isEnabled())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            pointerPressed(mapFromScene(mouse->scenePosition()), mouse->timestamp(), true);
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_gesture == Gesture::none)
            return false;
        if (!pointerMoved(mapFromScene(mouse->scenePosition()), mouse->timestamp()))
            return false;
        // The drag is the map's from here on; the child sees its press cancelled.
        takeOver(mouse);
        return true;
    }
    case QEvent::MouseButtonRelease:
        // The release of a plain click goes to the child, and no tap is recorded for it, so
        // clicking a marker does not begin a double tap on the map.
        if (m_gesture == Gesture::pressed || m_gesture == Gesture::secondPress)
            m_gesture = Gesture::none;
        return false;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        return handleTouch(static_cast<QTouchEvent*>(event), true);
    }
    default:
        break;
    }
    return false;
}

} // namespace korvane
