#include "ui/kit/split_layout.h"

#include <algorithm>

namespace korvane {

bool SplitLayout::isWide(qreal windowWidth) { return windowWidth >= wideFromWidth; }

qreal SplitLayout::listPaneWidth(qreal windowWidth)
{
    return std::clamp(windowWidth * listPaneShare, listPaneMin, listPaneMax);
}

} // namespace korvane
