#pragma once

#include "korvane_app_export.h"

#include <QString>

namespace korvane {

// The mesh project's public web host as this build was configured (lower case, no scheme or
// port): channel links are written for it and links on it are read back. Empty when the build
// names none; then no web link matches it.
KORVANE_APP_EXPORT const QString& projectWebHost();

// "https://" and the host, in front of the paths of the links people share (contacts); empty
// when the build names no host.
KORVANE_APP_EXPORT QString projectWebAddress();

} // namespace korvane
