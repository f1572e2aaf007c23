#include "features/nodes/traceroute_page_model.h"

#include "app/node_providers.h"
#include "app/provider_container.h"
#include "app/telemetry_providers.h"
#include "core/common/number_text.h"
#include "features/nodes/telemetry_page.h"
#include "features/nodes/traceroute_page.h"

#include <QSet>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    QVariantMap traceMapPoint(double lat, double lon)
    {
        return { { u"latitude"_s, lat }, { u"longitude"_s, lon } };
    }

} // namespace

TraceRouteMap TraceRouteMap::of(const TracerouteResult& trace, const QHash<quint32, Node>& nodes,
    const PositionRules& rules, const QDateTime& now)
{
    TraceRouteMap map;
    // Each node's point is looked up once, however often the route visits it.
    QHash<quint32, std::optional<RoutePoint>> known;
    const RoutePointLookup pointOf = [&](quint32 num) -> std::optional<RoutePoint> {
        const auto cached = known.constFind(num);
        if (cached != known.constEnd())
            return *cached;
        const auto node = nodes.constFind(num);
        const std::optional<RoutePoint> point
            = routePoint(node == nodes.constEnd() ? nullptr : &*node, rules, now);
        known.insert(num, point);
        return point;
    };

    const QList<RouteLeg> forward = routeLegs(trace.forward, pointOf);
    const QList<RouteLeg> back = routeLegs(trace.back, pointOf);
    const RouteLegPairs shared = sharedLegs(forward, back);

    const std::optional<quint32> ownNum = trace.forward.isEmpty()
        ? std::nullopt
        : std::optional<quint32>(trace.forward.constFirst().num);
    QSet<quint32> placed;
    for (const QList<TracerouteHop>* way : { &trace.forward, &trace.back }) {
        for (const TracerouteHop& hop : *way) {
            if (placed.contains(hop.num))
                continue;
            const std::optional<RoutePoint> point = pointOf(hop.num);
            if (!point)
                continue;
            placed.insert(hop.num);
            map.chips.append(Chip { .num = hop.num,
                .point = *point,
                .label = traceChipLabel(nodes, hop.num),
                .highlighted = hop.num == trace.target || hop.num == ownNum });
        }
    }
    for (qsizetype i = 1; i < map.chips.size() && !map.fits; ++i) {
        const RoutePoint& a = map.chips.at(i).point;
        const RoutePoint& first = map.chips.constFirst().point;
        map.fits = a.lat != first.lat || a.lon != first.lon;
    }

    const auto addLines = [&](const QList<RouteLeg>& legs, bool isBack) {
        for (const RouteLeg& leg : legs) {
            map.lines.append(Line { .leg = leg,
                .back = isBack,
                .shared = isShared(leg, shared),
                .dashed = leg.skipped > 0 || leg.a.approx || leg.b.approx });
        }
    };
    addLines(forward, false);
    addLines(back, true);
    for (const Line& line : std::as_const(map.lines)) {
        if (line.leg.skipped > 0) {
            map.skipped.append(Skipped { .lat = (line.leg.a.lat + line.leg.b.lat) / 2,
                .lon = (line.leg.a.lon + line.leg.b.lon) / 2,
                .count = line.leg.skipped });
        }
    }
    return map;
}

TraceroutePageModel::TraceroutePageModel(QObject* parent)
    : QObject(parent)
{
}

TraceroutePageModel::TraceroutePageModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
{
    attach(container);
}

TraceroutePageModel::~TraceroutePageModel() = default;

void TraceroutePageModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void TraceroutePageModel::attach(ProviderContainer& container)
{
    m_container = &container;
    m_nodesSubscription = container.listen(
        nodesProvider,
        [this](const AsyncValue<QList<Node>>& nodes) {
            m_nodes = traceNodeMap(nodes.hasValue() ? nodes.value() : QList<Node>());
            rebuild();
        },
        true);
    m_rulesSubscription = container.listen(
        positionRulesProvider,
        [this](const PositionRules& rules) {
            m_rules = rules;
            rebuild();
        },
        true);
    follow();
}

void TraceroutePageModel::setTracerouteId(double id)
{
    if (id == m_id)
        return;
    m_id = id;
    Q_EMIT tracerouteIdChanged();
    if (m_container)
        follow();
}

void TraceroutePageModel::follow()
{
    m_traceSubscription.reset();
    m_trace.reset();
    const bool usable = m_id >= 0 && m_id <= 9.0e15 && m_id == std::floor(m_id);
    if (usable && m_container && !m_container->isDisposed()) {
        m_traceSubscription = m_container->listen(
            tracerouteProvider(static_cast<qint64>(m_id)),
            [this](const AsyncValue<std::optional<TracerouteResult>>& trace) {
                // Loading and a row that is not a route read as no traceroute.
                m_trace = trace.hasValue() && !trace.hasError() ? trace.value() : std::nullopt;
                rebuild();
            },
            true);
    }
    rebuild();
}

void TraceroutePageModel::rebuild()
{
    if (!m_container)
        return;
    m_now = traceViewNow(*m_container);
    m_map = m_trace ? TraceRouteMap::of(*m_trace, m_nodes, m_rules, m_now) : TraceRouteMap();
    m_forwardRows = m_trace ? hopRows(m_trace->forward) : QVariantList();
    m_backRows = m_trace ? hopRows(m_trace->back) : QVariantList();

    m_chips.clear();
    for (const TraceRouteMap::Chip& chip : std::as_const(m_map.chips)) {
        QVariantMap entry = traceMapPoint(chip.point.lat, chip.point.lon);
        entry.insert(u"num"_s, static_cast<double>(chip.num));
        entry.insert(u"label"_s, chip.label);
        entry.insert(u"highlighted"_s, chip.highlighted);
        m_chips.append(entry);
    }
    m_lines.clear();
    for (qsizetype i = 0; i < m_map.lines.size(); ++i) {
        const TraceRouteMap::Line& line = m_map.lines.at(i);
        m_lines.append(QVariantMap { { u"key"_s, static_cast<int>(i) },
            { u"path"_s,
                QVariantList { traceMapPoint(line.leg.a.lat, line.leg.a.lon),
                    traceMapPoint(line.leg.b.lat, line.leg.b.lon) } },
            { u"color"_s, line.back ? backColor() : forwardColor() },
            { u"dashed"_s, line.dashed }, { u"offset"_s, line.shared ? sharedOffset : 0.0 } });
    }
    m_skipped.clear();
    for (qsizetype i = 0; i < m_map.skipped.size(); ++i) {
        const TraceRouteMap::Skipped& skipped = m_map.skipped.at(i);
        QVariantMap entry = traceMapPoint(skipped.lat, skipped.lon);
        entry.insert(u"key"_s, static_cast<int>(i));
        entry.insert(u"text"_s, u"пропущено "_s + QString::number(skipped.count));
        m_skipped.append(entry);
    }
    Q_EMIT changed();
}

QVariantList TraceroutePageModel::hopRows(const QList<TracerouteHop>& hops) const
{
    QVariantList rows;
    rows.reserve(hops.size());
    for (const TracerouteHop& hop : hops) {
        const auto node = m_nodes.constFind(hop.num);
        const bool unplaced
            = !routePoint(node == m_nodes.constEnd() ? nullptr : &*node, m_rules, m_now);
        rows.append(QVariantMap { { u"num"_s, static_cast<double>(hop.num) },
            { u"name"_s, traceNodeName(m_nodes, hop.num) },
            { u"snrText"_s,
                hop.snr ? formatDecimal(*hop.snr, 1, u'.') + u" дБ"_s : QString() },
            { u"unplaced"_s, unplaced } });
    }
    return rows;
}

QString TraceroutePageModel::title() const
{
    return m_trace ? traceNodeName(m_nodes, m_trace->target) : QString();
}

QString TraceroutePageModel::headerText() const
{
    return m_trace ? dateTimeText(m_trace->time) + u" · "_s + traceSummary(*m_trace, m_now)
                   : QString();
}

QString TraceroutePageModel::forwardHeader() const
{
    return m_trace ? u"Маршрут · "_s + hopsText(m_trace->forward) : QString();
}

QString TraceroutePageModel::backHeader() const
{
    return m_trace ? u"Маршрут обратно · "_s + hopsText(m_trace->back) : QString();
}

QColor TraceroutePageModel::forwardColor() { return QColor::fromRgba(0xFF43A047); }

QColor TraceroutePageModel::backColor() { return QColor::fromRgba(0xFF1E88E5); }

} // namespace korvane
