#include "ui/kit/mouse_back_button.h"

#include <QMouseEvent>

namespace korvane {

MouseBackButton::MouseBackButton(QObject* parent)
    : QObject(parent)
{
}

MouseBackButton::~MouseBackButton()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void MouseBackButton::setItem(QQuickItem* item)
{
    if (item == m_item)
        return;
    disconnect(m_windowChange);
    m_item = item;
    if (item)
        m_windowChange = connect(item, &QQuickItem::windowChanged, this, &MouseBackButton::watch);
    watch();
    Q_EMIT itemChanged();
}

void MouseBackButton::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    watch();
    Q_EMIT activeChanged();
}

void MouseBackButton::watch()
{
    QQuickWindow* window = m_active && m_item ? m_item->window() : nullptr;
    if (m_window && m_window != window)
        m_window->removeEventFilter(this);
    m_pressed = false;
    m_window = window;
    // Installing again moves the filter to the front, so a popup opened anew over another one is
    // asked first.
    if (window)
        window->installEventFilter(this);
}

bool MouseBackButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || !m_active)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::BackButton)
            return false;
        m_pressed = true;
        return true;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::BackButton || !m_pressed)
            return false;
        m_pressed = false;
        Q_EMIT clicked();
        return true;
    default:
        return false;
    }
}

} // namespace korvane
