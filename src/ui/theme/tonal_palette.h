#pragma once

#include "korvane_app_export.h"

#include <QRgb>

namespace korvane {

// All tones (L* 0..100) of one hue at one chroma. Tones are solved on demand; a scheme asks for
// a couple of dozen, so there is nothing to cache.
class KORVANE_APP_EXPORT TonalPalette {
public:
    TonalPalette(double hue, double chroma);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    QRgb tone(double tone) const;

private:
    double m_hue;
    double m_chroma;
};

} // namespace korvane
