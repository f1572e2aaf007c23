#include "ui/theme/color_scheme.h"

#include "ui/theme/hct.h"
#include "ui/theme/tonal_palette.h"

#include <cmath>

namespace korvane {

ColorScheme ColorScheme::fromSeed(QColor seed, Brightness brightness)
{
    const Hct source = Hct::fromArgb(seed.rgb());
    const double hue = source.hue();
    const TonalPalette primaryPalette(hue, 36.0);
    const TonalPalette secondaryPalette(hue, 16.0);
    const TonalPalette tertiaryPalette(std::fmod(hue + 60.0, 360.0), 24.0);
    const TonalPalette neutral(hue, 6.0);
    const TonalPalette neutralVariant(hue, 8.0);
    const TonalPalette errorPalette(25.0, 84.0);

    const bool dark = brightness == Brightness::Dark;
    auto tone = [dark](const TonalPalette& palette, double light, double darkTone) {
        return QColor::fromRgb(palette.tone(dark ? darkTone : light));
    };

    ColorScheme s;
    s.primary = tone(primaryPalette, 40, 80);
    s.onPrimary = tone(primaryPalette, 100, 20);
    s.primaryContainer = tone(primaryPalette, 90, 30);
    s.onPrimaryContainer = tone(primaryPalette, 10, 90);
    s.inversePrimary = tone(primaryPalette, 80, 40);
    s.surfaceTint = s.primary;
    s.secondary = tone(secondaryPalette, 40, 80);
    s.onSecondary = tone(secondaryPalette, 100, 20);
    s.secondaryContainer = tone(secondaryPalette, 90, 30);
    s.onSecondaryContainer = tone(secondaryPalette, 10, 90);
    s.tertiary = tone(tertiaryPalette, 40, 80);
    s.onTertiary = tone(tertiaryPalette, 100, 20);
    s.tertiaryContainer = tone(tertiaryPalette, 90, 30);
    s.onTertiaryContainer = tone(tertiaryPalette, 10, 90);
    s.error = tone(errorPalette, 40, 80);
    s.onError = tone(errorPalette, 100, 20);
    s.errorContainer = tone(errorPalette, 90, 30);
    s.onErrorContainer = tone(errorPalette, 10, 90);
    s.surface = tone(neutral, 98, 6);
    s.onSurface = tone(neutral, 10, 90);
    s.surfaceDim = tone(neutral, 87, 6);
    s.surfaceBright = tone(neutral, 98, 24);
    s.surfaceContainerLowest = tone(neutral, 100, 4);
    s.surfaceContainerLow = tone(neutral, 96, 10);
    s.surfaceContainer = tone(neutral, 94, 12);
    s.surfaceContainerHigh = tone(neutral, 92, 17);
    s.surfaceContainerHighest = tone(neutral, 90, 22);
    s.onSurfaceVariant = tone(neutralVariant, 30, 80);
    s.outline = tone(neutralVariant, 50, 60);
    s.outlineVariant = tone(neutralVariant, 80, 30);
    s.inverseSurface = tone(neutral, 20, 90);
    s.onInverseSurface = tone(neutral, 95, 20);
    s.shadow = tone(neutral, 0, 0);
    s.scrim = tone(neutral, 0, 0);
    return s;
}

} // namespace korvane
