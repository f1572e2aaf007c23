#include "ui/kit/window_presence.h"

#include "ui/kit/window_covers.h"

#include <QEvent>

namespace korvane {

WindowPresence::WindowPresence(QObject* attachee)
    : QObject(attachee)
    , m_item(qobject_cast<QQuickItem*>(attachee))
{
    if (m_item)
        connect(m_item, &QQuickItem::windowChanged, this, &WindowPresence::watch);
    watch();
}

WindowPresence::~WindowPresence()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

WindowPresence* WindowPresence::qmlAttachedProperties(QObject* object)
{
    return new WindowPresence(object);
}

void WindowPresence::watch()
{
    QQuickWindow* window = m_item ? m_item->window() : nullptr;
    if (window != m_window) {
        for (const QMetaObject::Connection& connection : std::as_const(m_windowConnections))
            disconnect(connection);
        m_windowConnections.clear();
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        m_covers = WindowCovers::of(window);
        if (window) {
            window->installEventFilter(this);
            m_windowConnections << connect(
                window, &QWindow::activeChanged, this, &WindowPresence::update);
            m_windowConnections << connect(
                window, &QWindow::visibilityChanged, this, &WindowPresence::update);
            // A window that goes before the item leaves it in none.
            m_windowConnections << connect(
                window, &QObject::destroyed, this, &WindowPresence::update);
            m_windowConnections << connect(
                m_covers, &WindowCovers::coveredChanged, this, &WindowPresence::update);
        }
    }
    update();
}

bool WindowPresence::eventFilter(QObject* watched, QEvent* event)
{
    // The window has taken its new exposure before it is sent the event.
    if (watched == m_window && event->type() == QEvent::Expose)
        update();
    return false;
}

void WindowPresence::update()
{
    const bool wasInFront = isInFront();
    QQuickWindow* window = m_window;
    // A minimised window may still count as exposed where the windowing system cannot tell.
    const bool exposed = window && window->isExposed() && window->visibility() != QWindow::Minimized
        && window->visibility() != QWindow::Hidden;
    const bool active = window && window->isActive();
    const bool covered = window && m_covers && m_covers->isCovered();
    const bool exposedChange = std::exchange(m_exposed, exposed) != exposed;
    const bool activeChange = std::exchange(m_active, active) != active;
    const bool coveredChange = std::exchange(m_covered, covered) != covered;
    if (exposedChange)
        Q_EMIT exposedChanged();
    if (activeChange)
        Q_EMIT activeChanged();
    if (coveredChange)
        Q_EMIT coveredChanged();
    if (isInFront() != wasInFront)
        Q_EMIT inFrontChanged();
}

} // namespace korvane
