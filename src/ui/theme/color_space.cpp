#include "ui/theme/color_space.h"

#include <algorithm>
#include <cmath>

namespace korvane::colorspace {

namespace {

    constexpr double labEpsilon = 216.0 / 24389.0;
    constexpr double labKappa = 24389.0 / 27.0;

    double labF(double t) { return t > labEpsilon ? std::cbrt(t) : (labKappa * t + 16.0) / 116.0; }

    double labInvf(double ft)
    {
        const double ft3 = ft * ft * ft;
        return ft3 > labEpsilon ? ft3 : (116.0 * ft - 16.0) / labKappa;
    }

} // namespace

double linearized(int channel)
{
    const double normalized = channel / 255.0;
    if (normalized <= 0.040449936)
        return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

double trueDelinearized(double component)
{
    const double normalized = component / 100.0;
    const double delinearized = normalized <= 0.0031308
        ? normalized * 12.92
        : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return delinearized * 255.0;
}

int delinearized(double component)
{
    // Half-way values round up, as the published reference implementation does.
    return std::clamp(static_cast<int>(std::floor(trueDelinearized(component) + 0.5)), 0, 255);
}

double yFromLstar(double lstar) { return 100.0 * labInvf((lstar + 16.0) / 116.0); }

double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

Vec3 xyzFromArgb(QRgb argb)
{
    const Vec3 linear { linearized(qRed(argb)), linearized(qGreen(argb)), linearized(qBlue(argb)) };
    Vec3 xyz {};
    for (size_t row = 0; row < 3; ++row)
        xyz[row] = srgbToXyz[row][0] * linear[0] + srgbToXyz[row][1] * linear[1]
            + srgbToXyz[row][2] * linear[2];
    return xyz;
}

double lstarFromArgb(QRgb argb) { return lstarFromY(xyzFromArgb(argb)[1]); }

QRgb argbFromLstar(double lstar)
{
    const int channel = delinearized(yFromLstar(lstar));
    return qRgb(channel, channel, channel);
}

QRgb argbFromLinrgb(const Vec3& linrgb)
{
    return qRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

double contrastRatioOfTones(double toneA, double toneB)
{
    const double a = yFromLstar(std::clamp(toneA, 0.0, 100.0));
    const double b = yFromLstar(std::clamp(toneB, 0.0, 100.0));
    return (std::max(a, b) + 5.0) / (std::min(a, b) + 5.0);
}

} // namespace korvane::colorspace
