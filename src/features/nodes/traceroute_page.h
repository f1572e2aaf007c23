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

// The page listing the traceroutes to one node, as the router knows it.
class KORVANE_APP_EXPORT TracerouteLogPage {
public:
    TracerouteLogPage() = delete;

    // "/node/", the node number in decimal, "/traceroutes".
    static QString location(quint32 nodeNum);
};

} // namespace korvane
