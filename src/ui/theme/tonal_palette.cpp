/*
 * Binds a hue and chroma, so callers vary only the tone passed to the solver.
 */
#include "ui/theme/tonal_palette.h"

#include "ui/theme/hct_solver.h"

namespace korvane {

TonalPalette::TonalPalette(double hue, double chroma)
    : m_hue(hue)
    , m_chroma(chroma)
{
}

QRgb TonalPalette::tone(double tone) const { return HctSolver::solveToArgb(m_hue, m_chroma, tone); }

} // namespace korvane
