#pragma once

#include "core/platform/platform_service.h"

#include <QUrl>

namespace korvane {

// Opens web links in the system's browser. Only http and https links with a host are ever
// handed to the system: a link from a message could otherwise start a local program or open a
// local file. A map point goes to the system through its own call, as an address this class
// writes itself.
class KORVANE_APP_EXPORT LinkOpener : public PlatformService {
    Q_OBJECT

public:
    using PlatformService::PlatformService;
    ~LinkOpener() override;

    // True when the system took the link; false for any other scheme or when no browser could
    // be started.
    Q_INVOKABLE bool open(const QUrl& url);

    // Hands the point to the desktop's map program as a "geo:LAT,LON" address (RFC 5870, each
    // number in its shortest form that reads back the same). False for a point that is not
    // finite or lies outside ±90 and ±180, and when no program took it. This is the only way a
    // scheme other than http and https reaches the system, and only with text built here.
    Q_INVOKABLE bool openGeo(double latitude, double longitude);

    // An http or https link with a host.
    static bool isOpenable(const QUrl& url);
    // The "geo:" address of a point; invalid for the points openGeo refuses.
    static QUrl geoAddress(double latitude, double longitude);

protected:
    // Hands an openable link to the system.
    virtual bool openWithSystem(const QUrl& url) = 0;
};

} // namespace korvane
