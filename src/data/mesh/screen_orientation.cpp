/*
 * Converts the screen orientation setting between its enum value and its stored text. The switch
 * that writes the names is also what parsing compares against, so the two directions cannot drift
 * apart.
 */
#include "data/mesh/screen_orientation.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The candidates that parsing tries. A value left out here would still get a name, but that
    // name would read back as `automatic`.
    constexpr std::array orientations
        = { ScreenOrientation::automatic, ScreenOrientation::portrait, ScreenOrientation::landscape,
              ScreenOrientation::portraitDown, ScreenOrientation::landscapeDown };

} // namespace

QString screenOrientationName(ScreenOrientation orientation)
{
    switch (orientation) {
    case ScreenOrientation::automatic:
        return u"auto"_s;
    case ScreenOrientation::portrait:
        return u"portrait"_s;
    case ScreenOrientation::landscape:
        return u"landscape"_s;
    case ScreenOrientation::portraitDown:
        return u"portraitDown"_s;
    case ScreenOrientation::landscapeDown:
        return u"landscapeDown"_s;
    }
    // Reached only by a number cast to the enum that matches no enumerator; its digits are no
    // known name, so they parse back to `automatic`.
    return QString::number(int(orientation));
}

ScreenOrientation parseScreenOrientation(const std::optional<QString>& stored)
{
    if (stored) {
        for (const ScreenOrientation orientation : orientations) {
            if (screenOrientationName(orientation) == *stored)
                return orientation;
        }
    }
    return ScreenOrientation::automatic;
}

} // namespace korvane
