#pragma once

#include "korvane_app_export.h"

#include <QRgb>

namespace korvane {

// Hue, chroma and tone: CAM16 hue and chroma with L* as the tone. Tone differences predict
// contrast, which is what lets a scheme pick accessible colour pairs by tone alone.
class KORVANE_APP_EXPORT Hct {
public:
    static Hct fromArgb(QRgb argb);
    // The colour closest to the given hue, chroma and tone (chroma is reduced when out of gamut).
    static Hct from(double hue, double chroma, double tone);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double tone() const { return m_tone; }
    QRgb toArgb() const { return m_argb; }

private:
    explicit Hct(QRgb argb);

    double m_hue = 0;
    double m_chroma = 0;
    double m_tone = 0;
    QRgb m_argb = 0;
};

} // namespace korvane
