/*
 * Builds a colour from an ARGB value or a solved hue, chroma and tone, then measures the stored
 * coordinates from the final ARGB, so they can differ from those requested.
 */
#include "ui/theme/hct.h"

#include "ui/theme/cam16.h"
#include "ui/theme/color_space.h"
#include "ui/theme/hct_solver.h"

namespace korvane {

Hct::Hct(QRgb argb)
    : m_argb(argb)
{
    const Cam16 cam = Cam16::fromArgb(argb);
    m_hue = cam.hue;
    m_chroma = cam.chroma;
    m_tone = colorspace::lstarFromArgb(argb);
}

Hct Hct::fromArgb(QRgb argb) { return Hct(argb | 0xFF000000u); }

Hct Hct::from(double hue, double chroma, double tone)
{
    return Hct(HctSolver::solveToArgb(hue, chroma, tone));
}

} // namespace korvane
