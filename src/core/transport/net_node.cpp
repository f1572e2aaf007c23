#include "core/transport/net_node.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString NetNode::address() const
{
    // Joined rather than filled in with arg(): percent signs in an announced host stay text.
    if (host.contains(u':'))
        return u'[' + host + u"]:"_s + QString::number(port);
    return host + u':' + QString::number(port);
}

} // namespace korvane
