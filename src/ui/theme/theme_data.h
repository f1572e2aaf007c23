#pragma once

#include "ui/theme/color_scheme.h"

namespace korvane {

// Everything a screen needs to look like the rest of the application: the seeded colour scheme
// and the few component choices made on top of it (flat rounded cards, list row padding,
// outlined input fields, and which surfaces the black variant turns black).
struct KORVANE_APP_EXPORT ThemeData {
    Brightness brightness = Brightness::Light;
    bool black = false;
    ColorScheme colors;

    QColor pageBackground;
    QColor appBarColor;
    // Whether app bars take the primary tint when content scrolls under them.
    bool appBarTinted = true;
    QColor navigationBarColor;
    QColor navigationRailColor;

    QColor cardColor;

    // Text colours beyond the scheme's roles, each readable (4.5:1) on the surfaces it is used
    // on: supporting text and field hints on pages and cards, the orange warning on pages and
    // cards, and tooltips (light text on a dark tip in a light theme, and the other way round).
    QColor secondaryText;
    QColor hintText;
    QColor warning;
    QColor tooltipBackground;
    QColor tooltipText;

    qreal cardRadius = 16;
    qreal cardElevation = 0;
    qreal cardMargin = 0;

    qreal tileHorizontalPadding = 16;
    qreal tileVerticalPadding = 0;

    qreal fieldRadius = 12;
    bool fieldDense = true;
    bool fieldFilled = false;
};

// The theme for a brightness and accent colour. `black` turns the dark theme's surfaces into
// near-black greys and the page, app bars and navigation into pure black; it has no effect on a
// light theme, whose dark text would vanish on black.
KORVANE_APP_EXPORT ThemeData buildTheme(Brightness brightness, QColor accent, bool black = false);

// Background of chat bubbles that mention the user: the primary container of the scheme seeded by
// the mention colour.
KORVANE_APP_EXPORT QColor mentionBubble(QColor mentionColor, Brightness brightness);

} // namespace korvane
