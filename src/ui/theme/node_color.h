#pragma once

#include "korvane_app_export.h"

#include <QColor>

namespace korvane {

// A node's badge colour: the low 24 bits of its number as RGB, fully opaque, so every node keeps
// the same colour wherever it is shown.
KORVANE_APP_EXPORT QColor nodeColor(quint32 nodeNum);

// Whether text on `background` is drawn black (its luminance 0.299 R + 0.587 G + 0.114 B, channels
// 0..1, is above 0.6) rather than white. Computed on the 8-bit channels in whole numbers, so the
// threshold itself is exact: grey 153 (luminance exactly 0.6) still takes white text.
KORVANE_APP_EXPORT bool prefersBlackText(const QColor& background);

// Black or white, whichever prefersBlackText picks.
KORVANE_APP_EXPORT QColor textColorOn(const QColor& background);

} // namespace korvane
