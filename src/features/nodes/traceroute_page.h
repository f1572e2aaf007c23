#pragma once

#include "korvane_app_export.h"

#include <QString>

namespace korvane {

// The page of one traceroute as the router knows it. The page itself is QML; this holds what
// other parts of the application need of it without showing it.
class KORVANE_APP_EXPORT TraceroutePage {
public:
    TraceroutePage() = delete;

    // The location that opens the traceroute row `id`: "/traceroute/" and the id in decimal.
    static QString location(qint64 id);
};

} // namespace korvane
