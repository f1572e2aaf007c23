#include "ui/kit/order_hold.h"

#include "ui/kit/keyed_list_model.h"

#include <utility>

namespace korvane {

OrderHold::OrderHold(KeyedListModel& model, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_model(&model)
    , m_clock(&clock)
{
}

OrderHold::~OrderHold() = default;

void OrderHold::setClock(Clock& clock)
{
    if (&clock == m_clock)
        return;
    m_clock = &clock;
    if (m_linger)
        linger();
    if (m_aim)
        aim();
}

void OrderHold::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    Q_EMIT hoveredChanged();
    m_entering = hovered;
    if (hovered) {
        // Coming onto the list may have been the pointer's only movement, or none at all: held
        // for a while either way. A hover that begins in the while after a press is the
        // pointer that pressed, on the page its selection made.
        m_userPointer = bool(m_linger);
        aim();
    } else {
        m_userPointer = false;
        m_aim.reset();
    }
    update();
}

void OrderHold::setPointer(const QPointF& pointer)
{
    // The hover's start reports the place it began at: no movement over the list yet.
    const bool entering = std::exchange(m_entering, false);
    if (pointer == m_pointer)
        return;
    m_pointer = pointer;
    Q_EMIT pointerChanged();
    if (m_hovered && !entering && !m_userPointer) {
        m_userPointer = true;
        update();
    }
}

void OrderHold::setArea(const QRectF& area)
{
    if (area == m_area)
        return;
    m_area = area;
    Q_EMIT areaChanged();
    if (m_userPointer) {
        m_userPointer = false;
        update();
    }
}

void OrderHold::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    Q_EMIT pressedChanged();
    // A press is the user's own pointer, wherever the hover came from.
    if (pressed && m_hovered)
        m_userPointer = true;
    if (!pressed)
        linger();
    update();
}

void OrderHold::setMoving(bool moving)
{
    if (moving == m_moving)
        return;
    m_moving = moving;
    Q_EMIT movingChanged();
    if (!moving)
        linger();
    update();
}

void OrderHold::linger()
{
    m_linger = m_clock->singleShot(lingerTime, [this] {
        m_linger.reset();
        update();
    });
    update();
}

void OrderHold::aim()
{
    m_aim = m_clock->singleShot(lingerTime, [this] {
        m_aim.reset();
        update();
    });
    update();
}

void OrderHold::update()
{
    const bool held = m_pressed || m_moving || m_linger || m_aim || (m_hovered && m_userPointer);
    if (held == m_held)
        return;
    m_held = held;
    if (m_model)
        m_model->setOrderHeld(held);
    Q_EMIT heldChanged();
}

} // namespace korvane
