#include "ui/theme/legibility.h"

#include "ui/theme/color_space.h"
#include "ui/theme/hct.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

    // Rounding to 8-bit channels can lose a little of the ratio a tone promises.
    constexpr double roundingMargin = 0.02;

    QRgb over(const QColor& foreground, const QColor& background)
    {
        const double a = foreground.alphaF();
        if (a >= 1.0)
            return foreground.rgb();
        const auto mix = [a](int f, int b) { return int(std::lround(f * a + b * (1.0 - a))); };
        return qRgb(mix(foreground.red(), background.red()),
            mix(foreground.green(), background.green()), mix(foreground.blue(), background.blue()));
    }

    double relativeLuminance(QRgb rgb) { return colorspace::xyzFromArgb(rgb)[1] / 100.0; }

} // namespace

double contrastRatio(const QColor& foreground, const QColor& background)
{
    const double a = relativeLuminance(over(foreground, background));
    const double b = relativeLuminance(background.rgb());
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor legibleOn(const QColor& color, const QColor& surface, double ratio)
{
    if (!color.isValid() || contrastRatio(color, surface) >= ratio)
        return color;
    const Hct hct = Hct::fromArgb(over(color, surface));
    const bool lightSurface = colorspace::lstarFromArgb(surface.rgb()) >= 50.0;
    // Toward black on a light surface, toward white on a dark one; the other way only when that
    // end cannot reach the ratio at all (a mid-grey surface).
    for (const double step : { lightSurface ? -0.5 : 0.5, lightSurface ? 0.5 : -0.5 }) {
        for (double tone = hct.tone() + step; tone >= 0.0 && tone <= 100.0; tone += step) {
            const QColor candidate
                = QColor::fromRgb(Hct::from(hct.hue(), hct.chroma(), tone).toArgb());
            if (contrastRatio(candidate, surface) >= ratio + roundingMargin)
                return candidate;
        }
    }
    return lightSurface ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace korvane
