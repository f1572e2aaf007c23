/*
 * Holds what the traceroute views share: router locations, node names, map points, number
 * conversion and the on-demand clock. In TraceClockWatch, schedule() queues one check(), which
 * asks the view whether it needs ticks and subscribes or unsubscribes to match; each tick calls
 * the view back and queues another check.
 */
#include "features/nodes/traceroute_page.h"

#include "app/core_providers.h"
#include "app/provider_container.h"
#include "core/common/local_time.h"
#include "core/proto/mesh.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

QString TraceroutePage::location(qint64 id) { return u"/traceroute/"_s + QString::number(id); }

QString TracerouteLogPage::location(quint32 nodeNum)
{
    return u"/node/"_s + QString::number(nodeNum) + u"/traceroutes"_s;
}

// If a number occurs twice, the later row replaces the earlier one.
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
    // The finite test is needed because NaN would pass the range comparisons. The limits
    // themselves are allowed, so 90, 180 is kept and 91, 0 is not; only both coordinates being
    // zero rejects a point, so 0, 30 stays.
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

std::optional<quint32> traceNodeNumOf(double value)
{
    // NaN fails the first test. Fractions are refused, not cut off: 7.5 gives none, 4294967295 is
    // accepted and 4294967296 is not.
    if (!(value >= 0) || value > std::numeric_limits<quint32>::max() || value != std::floor(value))
        return std::nullopt;
    return static_cast<quint32>(value);
}

TraceClockWatch::TraceClockWatch(QObject* owner,
    std::function<bool(const QDateTime& now)> needed, std::function<void()> ticked)
    : m_owner(owner)
    , m_needed(std::move(needed))
    , m_ticked(std::move(ticked))
{
}

void TraceClockWatch::schedule()
{
    // Several changes in one turn of the event loop share a single check.
    if (m_pending)
        return;
    m_pending = true;
    // With the owner as context, Qt drops the call if the owner is destroyed first. The flag is
    // cleared before check(), so that a callback run from there can queue the next one.
    QTimer::singleShot(0, m_owner, [this] {
        m_pending = false;
        check();
    });
}

QDateTime TraceClockWatch::now() const
{
    if (m_subscription.isActive() && m_clockNow)
        return *m_clockNow;
    return m_container ? traceViewNow(*m_container) : QDateTime();
}

void TraceClockWatch::check()
{
    if (!m_container || m_container->isDisposed())
        return;
    const bool needed = m_needed(traceViewNow(*m_container));
    if (needed == m_subscription.isActive())
        return;
    // Forgets the value of an earlier subscription, so now() falls back to the time source until a
    // new tick arrives.
    m_clockNow.reset();
    if (needed) {
        m_subscription = m_container->listen(
            clockProvider,
            [this](const AsyncValue<QDateTime>& clock) {
                if (!clock.hasValue())
                    return;
                m_clockNow = clock.value();
                m_ticked();
                // Asks again after the tick, as time alone can end the need. When the last waiting
                // traceroute expires, the queued check drops the subscription outside its own
                // callback.
                schedule();
            },
            true);
    } else {
        m_subscription.reset();
    }
    // Comes after the switch in both directions, so the view already sees the new isActive().
    m_ticked();
}

} // namespace korvane
