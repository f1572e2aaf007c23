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
}

void OrderHold::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    Q_EMIT hoveredChanged();
    update();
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

void OrderHold::update()
{
    const bool held = m_hovered || m_pressed || m_moving || m_linger;
    if (held == m_held)
        return;
    m_held = held;
    if (m_model)
        m_model->setOrderHeld(held);
    Q_EMIT heldChanged();
}

} // namespace korvane
