#pragma once

#include "core/platform/window_manager.h"

namespace korvane::test {

// A window that exists only as fields; setFocused() plays the desktop moving the focus.
class FakeWindowManager final : public WindowManager {
    Q_OBJECT

public:
    using WindowManager::WindowManager;
    ~FakeWindowManager() override;

    QRect frame() const override { return m_frame; }
    void setFrame(const QRect& frame) override { m_frame = frame; }
    QString title() const override { return m_title; }
    void setTitle(const QString& title) override { m_title = title; }
    bool isFocused() const override { return m_focused; }
    void bringToFront() override;

    void setFocused(bool focused);

    int broughtToFront = 0;

private:
    QRect m_frame { 100, 100, 1100, 760 };
    QString m_title;
    bool m_focused = true;
};

} // namespace korvane::test
