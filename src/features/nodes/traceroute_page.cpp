#include "features/nodes/traceroute_page.h"

#include "app/core_providers.h"
#include "app/provider_container.h"
#include "core/common/local_time.h"
#include "core/proto/mesh.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {

QString TraceroutePage::location(qint64 id) { return u"/traceroute/"_s + QString::number(id); }

QString TracerouteLogPage::location(quint32 nodeNum)
{
    return u"/node/"_s + QString::number(nodeNum) + u"/traceroutes"_s;
}

TraceNodeMap traceNodeMap(const QList<Node>& nodes)
{
    TraceNodeMap map;
    map.reserve(nodes.size());
    for (const Node& node : nodes)
        map.insert(static_cast<quint32>(node.num()), node);
    return map;
}

QString traceNodeName(const TraceNodeMap& nodes, quint32 num)
{
    const auto found = nodes.constFind(num);
    if (found != nodes.constEnd()) {
        if (!found->longName().isEmpty())
            return found->longName();
        if (!found->shortName().isEmpty())
            return found->shortName();
    }
    return proto::nodeIdString(num);
}

QString traceChipLabel(const TraceNodeMap& nodes, quint32 num)
{
    const auto found = nodes.constFind(num);
    if (found != nodes.constEnd() && !found->shortName().isEmpty())
        return found->shortName();
    return proto::nodeIdString(num);
}

std::optional<RoutePoint> routePoint(
    const Node* node, const PositionRules& rules, const QDateTime& now)
{
    if (!node)
        return std::nullopt;
    const std::optional<ShownPosition> shown = nodePositionBy(*node, rules, now);
    if (!shown || !std::isfinite(shown->lat) || !std::isfinite(shown->lon)
        || std::abs(shown->lat) > 90 || std::abs(shown->lon) > 180
        || (shown->lat == 0 && shown->lon == 0))
        return std::nullopt;
    return RoutePoint { .approx = shown->corrected, .lat = shown->lat, .lon = shown->lon };
}

bool tracesNeedClock(const QList<TracerouteResult>& traces, const QDateTime& now)
{
    return std::any_of(traces.cbegin(), traces.cend(), [&now](const TracerouteResult& trace) {
        return traceStatus(trace, now) == TraceStatus::pending;
    });
}

QDateTime traceViewNow(ProviderContainer& container)
{
    return LocalTime::system().toLocal(container.read(timeSourceProvider)->now());
}

} // namespace korvane
