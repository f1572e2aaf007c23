#pragma once

#include "core/platform/tray_icon.h"

namespace korvane {

// The tray of this desktop build: none. Status changes are accepted and dropped.
class NoTrayIcon final : public TrayIcon {
    Q_OBJECT

public:
    explicit NoTrayIcon(QObject* parent = nullptr);
    ~NoTrayIcon() override;

    void setStatus(const QString&, const QString&) override { }
};

} // namespace korvane
