#pragma once

#include "korvane_app_export.h"

#include <QString>

#include <optional>

namespace korvane {

// The theme mode the user chose, stored by name in "app.theme". `black` is the dark theme with
// pure black surfaces.
enum class AppTheme {
    system,
    light,
    dark,
    black,
};

// The value's name as stored ("system", "light", "dark", "black").
KORVANE_APP_EXPORT QString appThemeName(AppTheme theme);
// The value whose name is exactly the stored text; `system` for anything else ("Dark" included).
KORVANE_APP_EXPORT AppTheme parseAppTheme(const std::optional<QString>& stored);

} // namespace korvane
