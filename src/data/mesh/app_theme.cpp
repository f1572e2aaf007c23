/*
 * Converts the theme mode to its stored name and back; parsing compares against appThemeName, so
 * the two directions cannot disagree.
 */
#include "data/mesh/app_theme.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // A mode left out here could be stored but would be read back as system.
    constexpr std::array themes
        = { AppTheme::system, AppTheme::light, AppTheme::dark, AppTheme::black };

} // namespace

QString appThemeName(AppTheme theme)
{
    switch (theme) {
    case AppTheme::system:
        return u"system"_s;
    case AppTheme::light:
        return u"light"_s;
    case AppTheme::dark:
        return u"dark"_s;
    case AppTheme::black:
        return u"black"_s;
    }
    // Reached only by a value outside the enum.
    return QString::number(int(theme));
}

AppTheme parseAppTheme(const std::optional<QString>& stored)
{
    if (stored) {
        for (const AppTheme theme : themes) {
            if (appThemeName(theme) == *stored)
                return theme;
        }
    }
    return AppTheme::system;
}

} // namespace korvane
