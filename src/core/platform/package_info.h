#pragma once

#include "korvane_app_export.h"

#include <QString>

namespace korvane {

// What the running program says of itself: its name, package id and version.
struct KORVANE_APP_EXPORT PackageInfo {
    QString appName; // "Korvane Mesh"
    QString packageName; // the executable's name
    QString version; // "0.1.0"
    QString buildNumber; // empty when the build has none

    friend bool operator==(const PackageInfo&, const PackageInfo&) = default;
};

} // namespace korvane
