#pragma once

#include "korvane_app_export.h"

#include <QColor>

namespace korvane {

// Contrast every text and mark of the interface must reach against the surface it sits on:
// 4.5:1 for body text, 3:1 for large text, icons and other marks that carry meaning.
inline constexpr double textContrast = 4.5;
inline constexpr double markContrast = 3.0;

// The contrast ratio (1..21) of `foreground` on `background` by relative luminance. A
// translucent foreground is first laid over the background, as it is drawn; the background
// counts as opaque.
KORVANE_APP_EXPORT double contrastRatio(const QColor& foreground, const QColor& background);

// `color` itself when it reaches `ratio` on `surface`; otherwise the colour of the same hue and
// chroma whose tone is the nearest one that does: darker on a light surface, lighter on a dark
// one. Status colours keep their meaning (amber stays amber) and stay readable in every scheme.
KORVANE_APP_EXPORT QColor legibleOn(
    const QColor& color, const QColor& surface, double ratio = textContrast);

} // namespace korvane
