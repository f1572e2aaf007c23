#include "features/nodes/traceroute_page.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString TraceroutePage::location(qint64 id) { return u"/traceroute/"_s + QString::number(id); }

} // namespace korvane
