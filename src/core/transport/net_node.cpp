#include "core/transport/net_node.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString NetNode::address() const
{
    if (host.contains(u':'))
        return u"[%1]:%2"_s.arg(host).arg(port);
    return u"%1:%2"_s.arg(host).arg(port);
}

} // namespace korvane
