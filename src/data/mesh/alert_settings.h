#pragma once

#include "data/mesh/alert_kind.h"
#include "korvane_app_export.h"

namespace korvane {

// Which kinds of message alerts the user wants. Every kind is wanted until the settings are
// read, and stays wanted unless its setting ("notify.direct" and so on) holds "false".
struct KORVANE_APP_EXPORT AlertSettings {
    bool direct = true;
    bool reaction = true;
    bool reply = true;
    bool mention = true;

    // The switch of `kind`.
    bool wants(AlertKind kind) const;

    friend bool operator==(const AlertSettings&, const AlertSettings&) = default;
};

} // namespace korvane
