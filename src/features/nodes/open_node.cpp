#include "features/nodes/open_node.h"

#include "app/app_router.h"
#include "ui/kit/split_layout.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

QString OpenNode::location(quint32 nodeNum, bool wide)
{
    return (wide ? u"/nodes/"_s : u"/node/"_s) + QString::number(nodeNum);
}

void OpenNode::open(AppRouter* router, qint64 nodeNum, qreal windowWidth)
{
    if (!router || nodeNum < 0 || nodeNum > std::numeric_limits<quint32>::max())
        return;
    const bool wide = SplitLayout::isWide(windowWidth);
    if (wide)
        router->go(location(quint32(nodeNum), true));
    else
        router->push(location(quint32(nodeNum), false));
}

} // namespace korvane
