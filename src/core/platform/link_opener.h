#pragma once

#include "core/platform/platform_service.h"

#include <QUrl>

namespace korvane {

// Opens web links in the system's browser. Only http and https links with a host are ever
// handed to the system: a link from a message could otherwise start a local program or open a
// local file.
class KORVANE_APP_EXPORT LinkOpener : public PlatformService {
    Q_OBJECT

public:
    using PlatformService::PlatformService;
    ~LinkOpener() override;

    // True when the system took the link; false for any other scheme or when no browser could
    // be started.
    Q_INVOKABLE bool open(const QUrl& url);

    // An http or https link with a host.
    static bool isOpenable(const QUrl& url);

protected:
    // Hands an openable link to the system.
    virtual bool openWithSystem(const QUrl& url) = 0;
};

} // namespace korvane
