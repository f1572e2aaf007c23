#pragma once

#include "korvane_app_export.h"

#include <QString>

namespace korvane {

// The state of the link to the own radio, in handshake order. The diagnostic report names the
// state by name; nothing stores it by index.
enum class RadioState {
    idle, // no link and no reconnect pending
    connecting, // a transport is being created and connected
    configuring, // connected; the configuration is requested
    loadingNodes, // configuration received; the node database is requested
    ready, // handshake finished; the link is in normal use
    waitingReconnect, // the link failed; a reconnect timer runs
};

// The value's name, e.g. "loadingNodes".
KORVANE_APP_EXPORT QString radioStateName(RadioState state);

} // namespace korvane
