/*
 * Keeps focus as a flag and signals only changes: bringing an already focused window to the front
 * just counts.
 */
#include "fake_window_manager.h"

namespace korvane::test {

FakeWindowManager::~FakeWindowManager() = default;

void FakeWindowManager::bringToFront()
{
    ++broughtToFront;
    setFocused(true);
}

void FakeWindowManager::setFocused(bool focused)
{
    if (m_focused == focused)
        return;
    m_focused = focused;
    Q_EMIT focusChanged(focused);
}

} // namespace korvane::test
