#pragma once

#include "korvane_app_export.h"

#include <QRgb>

namespace korvane {

// A colour in the CAM16 colour appearance model under the standard viewing conditions: hue in
// degrees (0..360), chroma and lightness J. Only the forward direction is needed here; going
// back from hue and chroma to sRGB is HctSolver's work.
struct KORVANE_APP_EXPORT Cam16 {
    double hue = 0;
    double chroma = 0;
    double j = 0;

    static Cam16 fromArgb(QRgb argb);
};

} // namespace korvane
