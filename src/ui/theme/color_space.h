#pragma once

#include "korvane_app_export.h"

#include <QRgb>

#include <array>

// Conversions between sRGB, linear RGB, CIE XYZ and CIE L* used by the colour appearance model.
// Linear RGB and XYZ components are on a 0..100 scale, as the model expects.
namespace korvane::colorspace {

using Vec3 = std::array<double, 3>;

// sRGB channel 0..255 to linear RGB 0..100.
KORVANE_APP_EXPORT double linearized(int channel);
// Linear RGB 0..100 to the nearest sRGB channel 0..255.
KORVANE_APP_EXPORT int delinearized(double component);
// Linear RGB 0..100 to a fractional sRGB channel 0..255, not clamped or rounded.
KORVANE_APP_EXPORT double trueDelinearized(double component);

KORVANE_APP_EXPORT double yFromLstar(double lstar);
KORVANE_APP_EXPORT double lstarFromY(double y);
KORVANE_APP_EXPORT double lstarFromArgb(QRgb argb);
KORVANE_APP_EXPORT QRgb argbFromLstar(double lstar);
KORVANE_APP_EXPORT QRgb argbFromLinrgb(const Vec3& linrgb);
KORVANE_APP_EXPORT Vec3 xyzFromArgb(QRgb argb);

// Contrast ratio (1..21) of two colours given by their L* tones.
KORVANE_APP_EXPORT double contrastRatioOfTones(double toneA, double toneB);

// sRGB primaries in D65: linear RGB to XYZ (second row is the luminance weights).
inline constexpr std::array<Vec3, 3> srgbToXyz { {
    { 0.41233895, 0.35762064, 0.18051042 },
    { 0.2126, 0.7152, 0.0722 },
    { 0.01932141, 0.11916382, 0.95034478 },
} };
inline constexpr Vec3 whitePointD65 { 95.047, 100.0, 108.883 };

} // namespace korvane::colorspace
