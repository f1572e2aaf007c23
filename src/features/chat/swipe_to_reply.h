#pragma once

#include "korvane_app_export.h"

#include <QPointF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QVariantAnimation;

namespace korvane {

// Swipe a message bubble to the left to answer it. The item wraps the bubble: it watches the
// pointer pressed on the bubble (never taking the press, which stays with the bubble's handlers
// or the list) and decides once the pointer has moved more than
// decideDistance from where it went down. A move to the right, or one more vertical than
// horizontal, is left alone (the list scrolls, a tap stays a tap); a leftward one takes the
// pointer, and every further move shifts `offset` (0..maxOffset) by the horizontal movement.
// From armOffset on the swipe is armed, with one haptic tick each time it becomes armed (the
// desktop has no haptics; `hapticTicks` counts them). Letting go (or losing the pointer) while
// armed emits replied() once; the offset then returns to 0 linearly in backMs. Inactive (no
// reply action), nothing moves and no pointer is taken. The views move the bubble by `offset`
// and draw the reply badge from `progress`. UI thread.
class KORVANE_APP_EXPORT SwipeToReply : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    // A reply action exists; without one the gesture is off.
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    // How far the bubble is moved to the left, in logical pixels.
    Q_PROPERTY(double offset READ offset NOTIFY offsetChanged)
    // offset / armOffset, at most 1.
    Q_PROPERTY(double progress READ progress NOTIFY offsetChanged)
    Q_PROPERTY(bool armed READ isArmed NOTIFY armedChanged)
    // A drag of this item owns the pointer now.
    Q_PROPERTY(bool dragging READ isDragging NOTIFY draggingChanged)
    Q_PROPERTY(int hapticTicks READ hapticTicks NOTIFY hapticTicksChanged)

public:
    static constexpr double decideDistance = 9;
    static constexpr double maxOffset = 96;
    static constexpr double armOffset = 64;
    static constexpr int backMs = 180;

    explicit SwipeToReply(QQuickItem* parent = nullptr);
    ~SwipeToReply() override;

    bool isActive() const { return m_active; }
    void setActive(bool active);
    double offset() const { return m_offset; }
    double progress() const { return std::min(1.0, m_offset / armOffset); }
    bool isArmed() const { return m_armed; }
    bool isDragging() const { return m_dragging; }
    int hapticTicks() const { return m_hapticTicks; }

    // The recogniser, in scene coordinates. pointerMove() is true when the swipe owns the
    // pointer (the event is its own); pointerUp() ends a drag (`cancelled` when it was lost).
    void pointerDown(QPointF scenePos);
    bool pointerMove(QPointF scenePos);
    void pointerUp(bool cancelled);

Q_SIGNALS:
    void activeChanged();
    void offsetChanged();
    void armedChanged();
    void draggingChanged();
    void hapticTicksChanged();
    // The user asked to answer the wrapped message.
    void replied();

protected:
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

private:
    void dragBy(double dx);
    void setOffset(double offset);
    void setArmed(bool armed);
    void setDragging(bool dragging);
    void springBack();

    bool m_active = false;
    double m_offset = 0;
    double m_releaseOffset = 0;
    bool m_armed = false;
    bool m_dragging = false;
    int m_hapticTicks = 0;
    // Where the pointer went down, until the direction is decided.
    std::optional<QPointF> m_downAt;
    QPointF m_last;
    QVariantAnimation* m_back = nullptr;
};

} // namespace korvane
