#pragma once

#include "core/radio/radio_state.h"
#include "mirror/mirror_state.h"

#include "korvane_app_export.h"

#include <QColor>
#include <QString>

namespace korvane {

// How well a link stands, as the link badge shows it.
enum class LinkLevel { connecting, connected, disconnected };

// ready: connected; idle: disconnected; every step on the way and a pending reconnect:
// connecting.
KORVANE_APP_EXPORT LinkLevel linkLevel(RadioState state);
// The mirror feed's level: connected; a reconnect countdown: disconnected; otherwise connecting.
KORVANE_APP_EXPORT LinkLevel mirrorLinkLevel(MirrorState state);
// Yellow, green, red.
KORVANE_APP_EXPORT QColor linkLevelColor(LinkLevel level);

// The colour of the radio state dot on the navigation rail, and its tooltip; the connection
// page's status card shows the same.
KORVANE_APP_EXPORT QColor radioStateColor(RadioState state);
KORVANE_APP_EXPORT QString radioStateText(RadioState state);

} // namespace korvane
