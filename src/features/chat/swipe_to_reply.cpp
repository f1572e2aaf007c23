/*
 * Turns a leftward drag on a wrapped item into a request to reply. Mouse events reach the
 * recogniser by two routes: the child filter while a child still has the pointer, and the item's
 * own handlers once it has grabbed it. Both feed pointerDown(), pointerMove() and pointerUp(),
 * which share the press point, the last position and the dragging and armed flags. A release or a
 * lost grab ends in pointerUp(), which starts the return animation before it announces the reply.
 */
#include "features/chat/swipe_to_reply.h"

#include <QMouseEvent>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace korvane {

SwipeToReply::SwipeToReply(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
}

SwipeToReply::~SwipeToReply() = default;

void SwipeToReply::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    // m_active is already false here, so a drag cut short springs back without a reply even when
    // it was armed.
    if (!active) {
        m_downAt.reset();
        if (m_dragging)
            pointerUp(true);
    }
}

void SwipeToReply::pointerDown(QPointF scenePos)
{
    if (!m_active)
        return;
    m_downAt = scenePos;
    m_last = scenePos;
}

bool SwipeToReply::pointerMove(QPointF scenePos)
{
    if (!m_active)
        return false;
    if (m_dragging) {
        dragBy(scenePos.x() - m_last.x());
        m_last = scenePos;
        return true;
    }
    if (!m_downAt)
        return false;
    const QPointF d = scenePos - *m_downAt;
    // Exactly 9 pixels is still undecided. A move of (-8, 5) is about 9.4 long and mostly
    // horizontal, so it starts the drag; m_last is the press point or a later drag position, never
    // an undecided move, so the offset grows by the full 8 at once.
    if (std::hypot(d.x(), d.y()) <= decideDistance)
        return false;
    // Each press is judged once: with the press point gone, a rejected gesture stays rejected
    // until the next press.
    m_downAt.reset();
    // Rightward or mostly vertical: the pointer is somebody else's (the list scrolls).
    if (d.x() > 0 || std::abs(d.y()) > std::abs(d.x()))
        return false;
    // A bubble caught on its way back must not be moved by the animation too; the drag goes on
    // from the offset it had reached.
    if (m_back)
        m_back->stop();
    setDragging(true);
    dragBy(scenePos.x() - m_last.x());
    m_last = scenePos;
    return true;
}

void SwipeToReply::pointerUp(bool /*cancelled*/)
{
    m_downAt.reset();
    if (!m_dragging)
        return;
    setDragging(false);
    // Read before setArmed(false) wipes the flag.
    const bool reply = m_armed && m_active;
    setArmed(false);
    springBack();
    if (reply)
        Q_EMIT replied();
}

void SwipeToReply::dragBy(double dx)
{
    // Moving left (dx < 0) moves the bubble further out.
    setOffset(std::clamp(m_offset - dx, 0.0, maxOffset));
    // From offset 60, dx = -10 gives 70 and arms with a tick; dx = 10 disarms at 60, and arming
    // again ticks again.
    const bool armed = m_offset >= armOffset;
    if (armed && !m_armed) {
        // The desktop has no haptic feedback; the tick is counted.
        ++m_hapticTicks;
        Q_EMIT hapticTicksChanged();
    }
    setArmed(armed);
}

void SwipeToReply::springBack()
{
    m_releaseOffset = m_offset;
    if (m_releaseOffset <= 0)
        return;
    if (!m_back) {
        m_back = new QVariantAnimation(this);
        m_back->setDuration(backMs);
        m_back->setStartValue(0.0);
        m_back->setEndValue(1.0);
        m_back->setEasingCurve(QEasingCurve::Linear);
        connect(m_back, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            // Scales the offset held at release: let go at 80, the halfway value 0.5 gives 40.
            setOffset(m_releaseOffset * (1.0 - value.toDouble()));
        });
        connect(m_back, &QVariantAnimation::finished, this, [this] { setOffset(0); });
    }
    m_back->stop();
    m_back->start();
}

void SwipeToReply::setOffset(double offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    Q_EMIT offsetChanged();
}

void SwipeToReply::setArmed(bool armed)
{
    if (armed == m_armed)
        return;
    m_armed = armed;
    Q_EMIT armedChanged();
}

void SwipeToReply::setDragging(bool dragging)
{
    if (dragging == m_dragging)
        return;
    m_dragging = dragging;
    Q_EMIT draggingChanged();
}

bool SwipeToReply::childMouseEventFilter(QQuickItem* /*item*/, QEvent* event)
{
    if (!m_active)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && !m_dragging)
            pointerDown(mouse->scenePosition());
        return false;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_dragging || !pointerMove(mouse->scenePosition()))
            return false;
        // Decided for the swipe: the pointer is this item's from now on.
        grabMouse();
        // Keeps an ancestor such as a flickable list from taking the pointer over in mid-swipe.
        setKeepMouseGrab(true);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!m_dragging)
            m_downAt.reset();
        return false;
    default:
        return false;
    }
}

void SwipeToReply::mousePressEvent(QMouseEvent* event)
{
    // A press beside the bubble stays the list's (it stops a fling, starts a scroll).
    event->ignore();
}

void SwipeToReply::mouseMoveEvent(QMouseEvent* event)
{
    if (pointerMove(event->scenePosition())) {
        setKeepMouseGrab(true);
        event->accept();
        return;
    }
    event->ignore();
}

void SwipeToReply::mouseReleaseEvent(QMouseEvent* event)
{
    setKeepMouseGrab(false);
    pointerUp(false);
    event->accept();
}

void SwipeToReply::mouseUngrabEvent()
{
    setKeepMouseGrab(false);
    // After a normal release the drag is already over, so this call changes nothing and the reply
    // is not sent twice.
    pointerUp(true);
}

} // namespace korvane
