#pragma once

#include "core/platform/screen_info.h"

namespace korvane::test {

// Screens from a list the test sets (one 1920x1080 screen at first); setScreens() tells
// listeners.
class FakeScreenInfo final : public ScreenInfo {
    Q_OBJECT

public:
    using ScreenInfo::ScreenInfo;
    ~FakeScreenInfo() override;

    QList<ScreenDescription> screens() const override { return m_screens; }
    void setScreens(QList<ScreenDescription> screens);

private:
    QList<ScreenDescription> m_screens { { QStringLiteral("fake"), QRect(0, 0, 1920, 1080),
        QRect(0, 0, 1920, 1040), 1.0, true } };
};

} // namespace korvane::test
