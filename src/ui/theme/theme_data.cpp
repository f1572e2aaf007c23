/*
 * Derives a full set of widget colours from a single seed colour. The seeded scheme comes first,
 * the black variant then overwrites its surface roles in place, and card, text and tooltip colours
 * are read from the result, so the order of these steps matters. A separate helper picks one role
 * from a scheme seeded by another colour.
 */
#include "ui/theme/theme_data.h"

#include "ui/theme/legibility.h"

namespace korvane {

ThemeData buildTheme(Brightness brightness, QColor accent, bool black)
{
    ThemeData theme;
    theme.brightness = brightness;
    // A light theme drops the request here, so the flag can be false although the caller passed
    // true.
    theme.black = black && brightness == Brightness::Dark;
    theme.colors = ColorScheme::fromSeed(accent, brightness);

    ColorScheme& c = theme.colors;
    if (theme.black) {
        const QColor pureBlack = QColor::fromRgb(0xFF000000);
        c.surface = pureBlack;
        c.surfaceDim = pureBlack;
        c.surfaceContainerLowest = pureBlack;
        c.surfaceContainerLow = QColor::fromRgb(0xFF0E0E0E);
        c.surfaceContainer = QColor::fromRgb(0xFF141414);
        c.surfaceContainerHigh = QColor::fromRgb(0xFF1B1B1B);
        c.surfaceContainerHighest = QColor::fromRgb(0xFF242424);
        c.surfaceBright = QColor::fromRgb(0xFF2A2A2A);
        theme.pageBackground = pureBlack;
        theme.appBarColor = pureBlack;
        theme.appBarTinted = false;
        theme.navigationBarColor = pureBlack;
        theme.navigationRailColor = pureBlack;
    } else {
        theme.pageBackground = c.surface;
        theme.appBarColor = c.surface;
        theme.navigationBarColor = c.surfaceContainer;
        theme.navigationRailColor = c.surface;
    }
    // Must follow the branch above: the black variant gives cards 0xFF0E0E0E here, not the seeded
    // tone.
    theme.cardColor = c.surfaceContainerLow;

    theme.secondaryText = c.onSurfaceVariant;
    theme.hintText = c.onSurfaceVariant;
    // The warning orange is too light for a light page; it is darkened just enough there.
    theme.warning
        = legibleOn(legibleOn(QColor::fromRgb(0xFFFF9800), theme.cardColor), theme.pageBackground);
    theme.tooltipBackground = c.inverseSurface;
    theme.tooltipText = c.onInverseSurface;
    return theme;
}

QColor mentionBubble(QColor mentionColor, Brightness brightness)
{
    return ColorScheme::fromSeed(mentionColor, brightness).primaryContainer;
}

} // namespace korvane
