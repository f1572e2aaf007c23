#include "ui/kit/window_covers.h"

#include <QQuickWindow>

namespace korvane {

WindowCovers::WindowCovers(QQuickWindow* window)
    : QObject(window)
{
}

WindowCovers* WindowCovers::of(QQuickWindow* window)
{
    if (!window)
        return nullptr;
    if (auto* covers = window->findChild<WindowCovers*>(QString(), Qt::FindDirectChildrenOnly))
        return covers;
    return new WindowCovers(window);
}

void WindowCovers::add(const QObject* cover)
{
    if (!cover || m_covers.contains(cover))
        return;
    m_covers.insert(cover);
    if (m_covers.size() == 1)
        Q_EMIT coveredChanged();
}

void WindowCovers::remove(const QObject* cover)
{
    if (!m_covers.remove(cover))
        return;
    if (m_covers.isEmpty())
        Q_EMIT coveredChanged();
}

} // namespace korvane
