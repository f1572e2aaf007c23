#pragma once

#include "core/platform/platform_service.h"

#include <QString>

namespace korvane {

// The icon and menu in the desktop's tray: shows the link status and brings the window
// forward. This desktop build has none, so its implementation does nothing.
class KORVANE_APP_EXPORT TrayIcon : public PlatformService {
    Q_OBJECT

public:
    using PlatformService::PlatformService;
    ~TrayIcon() override;

    // Shows `title` and `text` as the icon's status; an empty title removes the icon.
    virtual void setStatus(const QString& title, const QString& text) = 0;
};

} // namespace korvane
