#pragma once

#include "korvane_app_export.h"

#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

namespace korvane {

// A release version: major, minor and patch, compared as numbers (1.10.0 comes after 1.9.7).
struct KORVANE_APP_EXPORT Version {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;

    auto operator<=>(const Version&) const = default;

    QString toString() const;
};

// The version at the start of `text` (after trimming): an optional "v", then major.minor and an
// optional .patch (0 when missing); anything after that is ignored, so "1.4.2-beta" reads 1.4.2.
// None when there is no such start, or when a number does not fit into 63 bits (a tag such as
// "99999999999999999999.1" names no release we could compare).
KORVANE_APP_EXPORT std::optional<Version> parseVersion(QStringView text);

// True when `a` names a higher version than `b`; false when either is not a version.
KORVANE_APP_EXPORT bool isNewerVersion(QStringView a, QStringView b);

} // namespace korvane
