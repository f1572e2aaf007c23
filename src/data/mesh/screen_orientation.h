#pragma once

#include "korvane_app_export.h"

#include <QString>

#include <optional>

namespace korvane {

// The screen orientation setting, stored by name in "app.orientation". Read and kept, but the
// desktop build never applies it.
enum class ScreenOrientation {
    automatic, // stored as "auto"
    portrait,
    landscape,
    portraitDown,
    landscapeDown,
};

// The value's name as stored ("auto", "portrait", "landscape", "portraitDown", "landscapeDown").
KORVANE_APP_EXPORT QString screenOrientationName(ScreenOrientation orientation);
// The value whose name is exactly the stored text; `auto` for anything else.
KORVANE_APP_EXPORT ScreenOrientation parseScreenOrientation(const std::optional<QString>& stored);

} // namespace korvane
