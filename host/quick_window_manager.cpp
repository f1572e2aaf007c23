/*
 * Forwards frame, title and focus calls to the attached window through a guarded pointer. Before
 * attach(), or once the window is destroyed, the getters return empty values or false and the
 * setters do nothing. attach() also sets the availability and passes the window's activeChanged on
 * as focusChanged.
 */
#include "host/quick_window_manager.h"

#include <QWindow>

using namespace Qt::StringLiterals;

namespace korvane {

QuickWindowManager::QuickWindowManager(QObject* parent)
    : WindowManager(parent)
{
    setUnavailable(u"Окно программы ещё не создано"_s);
}

QuickWindowManager::~QuickWindowManager() = default;

void QuickWindowManager::attach(QWindow* window)
{
    // Without this, a replaced window would go on triggering focusChanged.
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (!window) {
        setUnavailable(u"Окно программы ещё не создано"_s);
        return;
    }
    connect(window, &QWindow::activeChanged, this,
        [this] { Q_EMIT focusChanged(m_window && m_window->isActive()); });
    setAvailable();
}

QRect QuickWindowManager::frame() const { return m_window ? m_window->geometry() : QRect(); }

void QuickWindowManager::setFrame(const QRect& frame)
{
    // A frame with zero or negative width or height is ignored.
    if (m_window && frame.isValid())
        m_window->setGeometry(frame);
}

QString QuickWindowManager::title() const { return m_window ? m_window->title() : QString(); }

void QuickWindowManager::setTitle(const QString& title)
{
    if (m_window)
        m_window->setTitle(title);
}

bool QuickWindowManager::isFocused() const { return m_window && m_window->isActive(); }

void QuickWindowManager::bringToFront()
{
    if (!m_window)
        return;
    // Clears just the minimized bit, so a window that was also maximized stays maximized.
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

} // namespace korvane
