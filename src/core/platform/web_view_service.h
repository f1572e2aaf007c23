#pragma once

#include "core/platform/platform_service.h"

#include <QUrl>

namespace korvane {

// The embedded web view that shows a web page inside a sheet. When the build has no web engine
// the service is unavailable and a screen offers the page in the browser instead.
class KORVANE_APP_EXPORT WebViewService : public PlatformService {
    Q_OBJECT

public:
    using PlatformService::PlatformService;
    ~WebViewService() override;

    // The QML component that shows one page: the screen sets its `url` when making it, and it
    // emits `pageFinished()` whenever a page has finished loading. Empty when unavailable.
    virtual QUrl viewComponent() const = 0;
};

} // namespace korvane
