#pragma once

#include "korvane_app_export.h"

#include <QRgb>

namespace korvane {

// Finds the sRGB colour with a given CAM16 hue and chroma and a given L* tone. When that chroma
// is out of gamut at that hue and tone, hue and tone are kept and chroma is the highest the
// gamut allows. Newton iterations on J find in-gamut answers; otherwise a bisection along the
// edges of the sRGB cube (cut at the 255 planes where a channel changes its 8-bit value) finds
// the most colourful colour at that tone.
class KORVANE_APP_EXPORT HctSolver {
public:
    static QRgb solveToArgb(double hueDegrees, double chroma, double lstar);
};

} // namespace korvane
