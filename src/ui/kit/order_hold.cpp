#include "ui/kit/order_hold.h"

#include "ui/kit/keyed_list_model.h"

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
    // Coming onto the list is the pointer's first movement over it; leaving ends its hold.
    if (hovered)
        aim();
    else
        m_aim.reset();
    update();
}

void OrderHold::setPointer(const QPointF& pointer)
{
    if (pointer == m_pointer)
        return;
    m_pointer = pointer;
    Q_EMIT pointerChanged();
    if (m_hovered)
        aim();
}

void OrderHold::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    Q_EMIT pressedChanged();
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
    const bool held = m_pressed || m_moving || m_linger || m_aim;
    if (held == m_held)
        return;
    m_held = held;
    if (m_model)
        m_model->setOrderHeld(held);
    Q_EMIT heldChanged();
}

} // namespace korvane
