#include "ui/kit/page_layout.h"

#include <algorithm>
#include <cmath>

namespace korvane {

qreal PageLayout::contentWidth(qreal pageWidth)
{
    return std::clamp(pageWidth - 2 * pageMargin, qreal(0), contentWidthLimit);
}

qreal PageLayout::contentX(qreal pageWidth)
{
    // Whole pixels, so that text and hairlines stay sharp.
    return std::max(pageMargin, std::floor((pageWidth - contentWidth(pageWidth)) / 2));
}

} // namespace korvane
