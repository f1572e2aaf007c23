#pragma once

#include "core/platform/platform_service.h"

#include <QList>
#include <QRect>
#include <QString>

namespace korvane {

// One screen of the desktop, in the desktop's logical coordinates.
struct KORVANE_APP_EXPORT ScreenDescription {
    QString name;
    QRect geometry;
    QRect availableGeometry; // without panels and docks
    double devicePixelRatio = 1;
    bool primary = false;

    friend bool operator==(const ScreenDescription&, const ScreenDescription&) = default;
};

// The screens of the desktop, primary first.
class KORVANE_APP_EXPORT ScreenInfo : public PlatformService {
    Q_OBJECT

public:
    using PlatformService::PlatformService;
    ~ScreenInfo() override;

    virtual QList<ScreenDescription> screens() const = 0;

Q_SIGNALS:
    // A screen was added, removed or changed its geometry.
    void screensChanged();
};

} // namespace korvane
