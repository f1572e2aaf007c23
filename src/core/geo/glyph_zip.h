#pragma once

#include "korvane_app_export.h"

#include <QString>

namespace korvane {

// Shortens Russian text in UTF-8 by writing Cyrillic letters as ASCII look-alikes (two bytes
// become one), so that more of a message fits into one radio packet. Level 1 swaps only letters
// that look the same, level 2 also cursive look-alikes (т→m, и→u), level 3 loose ones (ч→4);
// levels below 1 leave the text alone, above 3 act as 3. The number of code points never
// changes. Stateless; safe on any thread.
class KORVANE_APP_EXPORT GlyphZip {
public:
    static constexpr int maxLevel = 3;

    static QString apply(const QString& text, int level);
};

} // namespace korvane
