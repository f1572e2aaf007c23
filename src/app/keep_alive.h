#pragma once

#include "app/keep_alive_status.h"

#include "korvane_app_export.h"

#include <optional>

namespace korvane {

// Keeps the process running in the background where a platform would otherwise suspend it,
// showing the status it is handed. The desktop needs none; the wiring hands its status to a
// service that does nothing.
class KORVANE_APP_EXPORT KeepAlive {
public:
    virtual ~KeepAlive();

    // The status to show now; none: nothing to keep alive (the link is idle).
    virtual void update(const std::optional<KeepAliveStatus>& status) = 0;
    // The run is ending: stop keeping it alive.
    virtual void stop() = 0;
};

} // namespace korvane
