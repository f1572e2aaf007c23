#include "ui/theme/cam16.h"

#include "ui/theme/color_space.h"
#include "ui/theme/viewing_conditions.h"

#include <cmath>
#include <numbers>

namespace korvane {

Cam16 Cam16::fromArgb(QRgb argb)
{
    const ViewingConditions& vc = ViewingConditions::standard();
    const colorspace::Vec3 xyz = colorspace::xyzFromArgb(argb);
    const double x = xyz[0];
    const double y = xyz[1];
    const double z = xyz[2];

    // XYZ to the CAM16 cone space, discounted by the degree of adaptation.
    const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
    const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
    const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
    const double rD = vc.rgbD[0] * rC;
    const double gD = vc.rgbD[1] * gC;
    const double bD = vc.rgbD[2] * bC;

    auto adapt = [&vc](double component) {
        const double af = std::pow(vc.fl * std::abs(component) / 100.0, 0.42);
        return std::copysign(400.0 * af / (af + 27.13), component);
    };
    const double rA = adapt(rD);
    const double gA = adapt(gD);
    const double bA = adapt(bD);

    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;

    double hue = std::atan2(b, a) * 180.0 / std::numbers::pi;
    if (hue < 0)
        hue += 360.0;
    else if (hue >= 360.0)
        hue -= 360.0;

    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);
    const double chroma = alpha * std::sqrt(j / 100.0);
    return Cam16 { hue, chroma, j };
}

} // namespace korvane
