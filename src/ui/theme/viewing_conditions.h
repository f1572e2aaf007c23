#pragma once

#include "korvane_app_export.h"

#include <array>

namespace korvane {

// The surround a colour is seen in, as the colour appearance model needs it. Only the standard
// conditions are used: D65 white, a mid-grey (L* 50) background, an average surround and an
// adapting luminance of 200/pi × Y(L* 50) / 100. Precomputed once per process.
struct KORVANE_APP_EXPORT ViewingConditions {
    double n = 0;
    double aw = 0;
    double nbb = 0;
    double ncb = 0;
    double c = 0;
    double nc = 0;
    std::array<double, 3> rgbD {};
    double fl = 0;
    double flRoot = 0;
    double z = 0;

    static const ViewingConditions& standard();
};

} // namespace korvane
