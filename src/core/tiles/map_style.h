#pragma once

#include "korvane_app_export.h"

#include <QString>

#include <optional>

namespace korvane {

// The user's choice of map look, stored by name in the setting "map.style".
enum class MapStyle {
    auto_, // "auto": follows the application's light or dark theme
    light,
    dark,
    topo,
};

inline constexpr int mapStyleCount = 4;

// "auto", "light", "dark", "topo".
KORVANE_APP_EXPORT QString mapStyleName(MapStyle style);
// The Russian label shown in the style picker ("Авто", "Светлая", "Тёмная", "Рельеф").
KORVANE_APP_EXPORT QString mapStyleLabel(MapStyle style);
// The style whose name equals the text exactly; auto for anything else and for nothing.
KORVANE_APP_EXPORT MapStyle parseMapStyle(const std::optional<QString>& text);

} // namespace korvane
