/*
 * Swaps the list before signalling, so a listener asking for screens() gets the new one.
 */
#include "fake_screen_info.h"

namespace korvane::test {

FakeScreenInfo::~FakeScreenInfo() = default;

void FakeScreenInfo::setScreens(QList<ScreenDescription> screens)
{
    m_screens = std::move(screens);
    Q_EMIT screensChanged();
}

} // namespace korvane::test
