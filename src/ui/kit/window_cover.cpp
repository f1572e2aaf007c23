#include "ui/kit/window_cover.h"

#include "ui/kit/window_covers.h"

namespace korvane {

WindowCover::WindowCover(QObject* parent)
    : QObject(parent)
{
}

WindowCover::~WindowCover()
{
    if (WindowCovers* covers = WindowCovers::of(m_covered))
        covers->remove(this);
}

void WindowCover::setItem(QQuickItem* item)
{
    if (item == m_item)
        return;
    disconnect(m_windowChange);
    m_item = item;
    if (item)
        m_windowChange = connect(item, &QQuickItem::windowChanged, this, &WindowCover::update);
    update();
    Q_EMIT itemChanged();
}

void WindowCover::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
    Q_EMIT activeChanged();
}

void WindowCover::update()
{
    QQuickWindow* window = m_active && m_item ? m_item->window() : nullptr;
    if (window == m_covered)
        return;
    if (WindowCovers* covers = WindowCovers::of(m_covered))
        covers->remove(this);
    m_covered = window;
    if (WindowCovers* covers = WindowCovers::of(window))
        covers->add(this);
}

} // namespace korvane
