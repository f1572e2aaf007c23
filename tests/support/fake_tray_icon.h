#pragma once

#include "core/platform/tray_icon.h"

namespace korvane::test {

// A tray icon that keeps the last status it was given.
class FakeTrayIcon final : public TrayIcon {
    Q_OBJECT

public:
    using TrayIcon::TrayIcon;
    ~FakeTrayIcon() override;

    void setStatus(const QString& title, const QString& text) override;

    QString title;
    QString text;
};

} // namespace korvane::test
