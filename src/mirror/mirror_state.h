#pragma once

#include "korvane_app_export.h"

#include <QString>

namespace korvane {

// Where the mirror feed stands.
enum class MirrorState {
    idle, // not started
    connecting, // a socket is opening
    connected, // the feed is open
    waiting, // a reconnect is counting down
};

// The value's name, e.g. "waiting".
KORVANE_APP_EXPORT QString mirrorStateName(MirrorState state);

} // namespace korvane
