#include "features/nodes/traceroute_page.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString TraceroutePage::location(qint64 id) { return u"/traceroute/"_s + QString::number(id); }

QString TracerouteLogPage::location(quint32 nodeNum)
{
    return u"/node/"_s + QString::number(nodeNum) + u"/traceroutes"_s;
}

} // namespace korvane
