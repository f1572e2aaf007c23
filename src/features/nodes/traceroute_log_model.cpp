/*
 * Builds the list of one node's traceroutes from three sources: the history, the node rows that
 * supply names, and the time. Each of them ends in refresh(), which rebuilds all rows, hands them
 * to applyRows() and schedules a clock check. The node subscription is made once in attach(),
 * while follow() replaces the history subscription when the number changes.
 */
#include "features/nodes/traceroute_log_model.h"

#include "app/node_providers.h"
#include "app/provider_container.h"
#include "app/telemetry_providers.h"
#include "features/nodes/telemetry_page.h"
#include "features/nodes/traceroute_page.h"

using namespace Qt::StringLiterals;

namespace korvane {

TracerouteLogModel::TracerouteLogModel(QObject* parent)
    : KeyedListModel(parent)
    , m_clock(
          this, [this](const QDateTime& now) { return tracesNeedClock(m_traces, now); },
          [this] {
              // Runs on a tick and also after the clock was taken up or let go. The second case
              // changes isActive(), so it is compared with the last reported value and the signal
              // goes out only on a real change.
              refresh();
              if (m_clock.isActive() != m_clockWasActive) {
                  m_clockWasActive = m_clock.isActive();
                  Q_EMIT clockWatchedChanged();
              }
          })
{
}

TracerouteLogModel::TracerouteLogModel(ProviderContainer& container, QObject* parent)
    : TracerouteLogModel(parent)
{
    attach(container);
}

TracerouteLogModel::~TracerouteLogModel() = default;

void TracerouteLogModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void TracerouteLogModel::attach(ProviderContainer& container)
{
    m_container = &container;
    m_clock.attach(container);
    m_nodesSubscription = container.listen(
        nodesProvider,
        [this](const AsyncValue<QList<Node>>& nodes) {
            m_nodes = nodes.hasValue() ? nodes.value() : QList<Node>();
            refresh();
        },
        true);
    follow();
}

void TracerouteLogModel::setNodeNum(double num)
{
    if (num == m_nodeNum)
        return;
    m_nodeNum = num;
    Q_EMIT nodeNumChanged();
    // Without a container the number is only stored; attach() calls follow() later.
    if (m_container)
        follow();
}

void TracerouteLogModel::follow()
{
    m_historySubscription.reset();
    // Cleared at once, so the former node's traceroutes do not stay listed while the new history
    // loads.
    m_traces.clear();
    const std::optional<quint32> num = traceNodeNumOf(m_nodeNum);
    if (num && m_container && !m_container->isDisposed()) {
        m_historySubscription = m_container->listen(
            tracerouteHistoryProvider(*num),
            [this](const AsyncValue<QList<TracerouteResult>>& history) {
                m_traces = history.hasValue() ? history.value() : QList<TracerouteResult>();
                refresh();
            },
            true);
    }
    // With no valid number no callback will come, so this call is what empties the list.
    refresh();
}

void TracerouteLogModel::refresh()
{
    if (!m_container)
        return;
    const QDateTime now = m_clock.now();
    // Built once per pass, so that naming each row is a hash lookup and not a search through the
    // nodes.
    const TraceNodeMap nodes = traceNodeMap(m_nodes);
    QList<Row> next;
    next.reserve(m_traces.size());
    for (const TracerouteResult& trace : std::as_const(m_traces)) {
        next.append(Row { .traceId = trace.id,
            .title = dateTimeText(trace.time) + u" · "_s + traceNodeName(nodes, trace.target),
            .subtitle = traceSummary(trace, now),
            .answered = trace.answered,
            .location = trace.answered ? TraceroutePage::location(trace.id) : QString() });
    }
    // The row id is the key, so a traceroute whose summary changes from waiting to unanswered is
    // still the same row.
    applyRows(m_rows, next, [](const Row& row) { return row.traceId; });
    // This does not loop with the clock callback: a check that finds the clock already in the
    // needed state returns without calling back.
    m_clock.schedule();
}

int TracerouteLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant TracerouteLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case TraceIdRole:
        // QML numbers are doubles, which hold ids exactly up to 2^53.
        return static_cast<double>(row.traceId);
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case AnsweredRole:
        return row.answered;
    case LocationRole:
        return row.location;
    default:
        return {};
    }
}

QHash<int, QByteArray> TracerouteLogModel::roleNames() const
{
    return { { TraceIdRole, "traceId" }, { TitleRole, "traceTitle" },
        { SubtitleRole, "traceSubtitle" }, { AnsweredRole, "answered" },
        { LocationRole, "location" } };
}

} // namespace korvane
