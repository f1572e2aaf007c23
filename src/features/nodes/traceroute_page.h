#pragma once

#include "data/database/nodes_table.h"
#include "data/mesh/node_position.h"
#include "data/mesh/route_legs.h"
#include "data/mesh/traceroute_result.h"

#include "korvane_app_export.h"

#include "app/provider_subscription.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace korvane {

class ProviderContainer;

// The page of one traceroute as the router knows it. The page itself is QML; this holds what
// other parts of the application need of it without showing it.
class KORVANE_APP_EXPORT TraceroutePage {
public:
    TraceroutePage() = delete;

    // The location that opens the traceroute row `id`: "/traceroute/" and the id in decimal.
    static QString location(qint64 id);
};

// The page listing the traceroutes to one node, as the router knows it.
class KORVANE_APP_EXPORT TracerouteLogPage {
public:
    TracerouteLogPage() = delete;

    // "/node/", the node number in decimal, "/traceroutes".
    static QString location(quint32 nodeNum);
};

// --- what the three traceroute views share

// The node rows by number.
using TraceNodeMap = QHash<quint32, Node>;
KORVANE_APP_EXPORT TraceNodeMap traceNodeMap(const QList<Node>& nodes);

// How the traceroute views name a node: its long name, else its short name, else its node id.
KORVANE_APP_EXPORT QString traceNodeName(const TraceNodeMap& nodes, quint32 num);
// The label of a node's chip on the route map: its short name, else its node id.
KORVANE_APP_EXPORT QString traceChipLabel(const TraceNodeMap& nodes, quint32 num);

// Where the route map puts a node: none for an unknown node or one without a usable shown
// position (none at all, at 0,0, or not a finite coordinate on the globe); approximate when the
// shown point is a corrected one.
KORVANE_APP_EXPORT std::optional<RoutePoint> routePoint(
    const Node* node, const PositionRules& rules, const QDateTime& now);

// Whether any of the traceroutes waits for its answer at `now`, so that a view needs the clock.
KORVANE_APP_EXPORT bool tracesNeedClock(const QList<TracerouteResult>& traces, const QDateTime& now);

// The current local time by the container's time source, as the clock would give it.
KORVANE_APP_EXPORT QDateTime traceViewNow(ProviderContainer& container);

// A node number as QML hands it over (a double); none for -1 and anything else out of range.
KORVANE_APP_EXPORT std::optional<quint32> traceNodeNumOf(double value);

// The shell's clock for a traceroute view, followed only while the view says it needs it: after
// each change of the view (schedule()) the view's `needed` is asked and the clock is taken up or
// let go; `ticked` runs after each new clock value. The check never runs inside the container's
// own notification. Owned by the view; UI thread.
class KORVANE_APP_EXPORT TraceClockWatch {
public:
    TraceClockWatch(QObject* owner, std::function<bool(const QDateTime& now)> needed,
        std::function<void()> ticked);

    void attach(ProviderContainer& container) { m_container = &container; }
    void schedule();
    bool isActive() const { return m_subscription.isActive(); }
    // The clock's last value while it is followed and has one, else the current local time.
    QDateTime now() const;

private:
    void check();

    QObject* m_owner;
    std::function<bool(const QDateTime&)> m_needed;
    std::function<void()> m_ticked;
    QPointer<ProviderContainer> m_container;
    ProviderSubscription m_subscription;
    std::optional<QDateTime> m_clockNow;
    bool m_pending = false;
};

} // namespace korvane
