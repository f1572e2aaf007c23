#pragma once

#include "core/platform/platform_service.h"

#include <QRect>
#include <QString>

namespace korvane {

// The main window as the application may steer it: frame, title and focus. Unavailable until
// the host has created the window.
class KORVANE_APP_EXPORT WindowManager : public PlatformService {
    Q_OBJECT

public:
    using PlatformService::PlatformService;
    ~WindowManager() override;

    // The window's frame in desktop coordinates; empty without a window.
    virtual QRect frame() const = 0;
    virtual void setFrame(const QRect& frame) = 0;
    virtual QString title() const = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual bool isFocused() const = 0;
    // Shows the window if hidden or minimised and raises it in front of the others.
    virtual void bringToFront() = 0;

Q_SIGNALS:
    void focusChanged(bool focused);
};

} // namespace korvane
