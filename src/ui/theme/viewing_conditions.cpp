/*
 * Computes the constants of the colour appearance model and shares them read-only. They are
 * derived in dependency order, from white point and luminance through chromatic adaptation to the
 * response of white, and then kept in a function-local static, which C++ initialises once even
 * when several threads arrive together.
 */
#include "ui/theme/viewing_conditions.h"

#include "ui/theme/color_space.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvane {

namespace {

    double lerp(double start, double stop, double amount)
    {
        return (1.0 - amount) * start + amount * stop;
    }

    ViewingConditions make()
    {
        const auto& white = colorspace::whitePointD65;
        const double adaptingLuminance
            = 200.0 / std::numbers::pi * colorspace::yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0;

        const double rW = white[0] * 0.401288 + white[1] * 0.650173 + white[2] * -0.051461;
        const double gW = white[0] * -0.250268 + white[1] * 1.204414 + white[2] * 0.045854;
        const double bW = white[0] * -0.002079 + white[1] * 0.048952 + white[2] * 0.953127;

        ViewingConditions vc;
        const double f = 0.8 + surround / 10.0;
        // A surround of 2.0 makes f 1.0, so the first branch runs with an amount of 1 and c comes
        // out at about 0.69.
        vc.c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        vc.nc = f;
        // Blends by d: at 1 a factor scales white's response in that channel to 100, at 0 it stays
        // 1 and changes nothing.
        vc.rgbD = { d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d,
            d * (100.0 / bW) + 1.0 - d };
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        vc.flRoot = std::pow(vc.fl, 0.25);
        vc.n = colorspace::yFromLstar(backgroundLstar) / white[1];
        vc.z = 1.48 + std::sqrt(vc.n);
        vc.nbb = 0.725 / std::pow(vc.n, 0.2);
        vc.ncb = vc.nbb;
        const std::array<double, 3> whiteCone { rW, gW, bW };
        std::array<double, 3> adapted {};
        for (size_t i = 0; i < 3; ++i) {
            const double factor = std::pow(vc.fl * vc.rgbD[i] * whiteCone[i] / 100.0, 0.42);
            // Compresses the response, which stays below 400 however large factor grows.
            adapted[i] = 400.0 * factor / (factor + 27.13);
        }
        // Needs nbb and all three adapted channels, so it comes last.
        vc.aw = (2.0 * adapted[0] + adapted[1] + 0.05 * adapted[2]) * vc.nbb;
        return vc;
    }

} // namespace

const ViewingConditions& ViewingConditions::standard()
{
    static const ViewingConditions conditions = make();
    return conditions;
}

} // namespace korvane
