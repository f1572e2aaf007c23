/*
 * Presents the first entry of a node's traceroute history, which is taken as the newest. follow()
 * replaces the history subscription and m_traces whenever the container or the number changes, and
 * the getters compute their answers from m_traces on demand. After each change m_clock is
 * scheduled to decide whether ticks are needed, and stateChanged makes QML read the getters again.
 */
#include "features/nodes/traceroute_card_model.h"

#include "app/provider_container.h"
#include "app/telemetry_providers.h"
#include "features/nodes/telemetry_page.h"
#include "features/nodes/traceroute_page.h"

using namespace Qt::StringLiterals;

namespace korvane {

TracerouteCardModel::TracerouteCardModel(QObject* parent)
    : QObject(parent)
    , m_clock(
          this,
          [this](const QDateTime& now) {
              // The emptiness test must come first, as constFirst() needs an element; an empty
              // history thus also lets the clock go.
              return !m_traces.isEmpty()
                  && traceStatus(m_traces.constFirst(), now) == TraceStatus::pending;
          },
          [this] { Q_EMIT stateChanged(); })
{
}

TracerouteCardModel::TracerouteCardModel(ProviderContainer& container, QObject* parent)
    : TracerouteCardModel(parent)
{
    attach(container);
}

TracerouteCardModel::~TracerouteCardModel() = default;

void TracerouteCardModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void TracerouteCardModel::attach(ProviderContainer& container)
{
    m_container = &container;
    // The clock watch needs its container before follow() schedules a check.
    m_clock.attach(container);
    follow();
}

void TracerouteCardModel::setNodeNum(double num)
{
    if (num == m_nodeNum)
        return;
    m_nodeNum = num;
    Q_EMIT nodeNumChanged();
    if (m_container)
        follow();
}

void TracerouteCardModel::follow()
{
    m_historySubscription.reset();
    m_traces.clear();
    const std::optional<quint32> num = traceNodeNumOf(m_nodeNum);
    if (num && m_container && !m_container->isDisposed()) {
        m_historySubscription = m_container->listen(
            tracerouteHistoryProvider(*num),
            [this](const AsyncValue<QList<TracerouteResult>>& history) {
                // A history that loads or failed counts as empty, which hides the card.
                m_traces = history.hasValue() ? history.value() : QList<TracerouteResult>();
                m_clock.schedule();
                Q_EMIT stateChanged();
            },
            true);
    }
    // Also runs when nothing was subscribed, so that a clock followed for the former node is
    // dropped.
    m_clock.schedule();
    Q_EMIT stateChanged();
}

QString TracerouteCardModel::title() const
{
    return m_traces.isEmpty() ? QString() : dateTimeText(m_traces.constFirst().time);
}

QString TracerouteCardModel::subtitle() const
{
    return m_traces.isEmpty() ? QString() : traceSummary(m_traces.constFirst(), m_clock.now());
}

bool TracerouteCardModel::noAnswer() const
{
    // Uses the same time as subtitle(), so the icon and the text agree on whether the wait is
    // over.
    return !m_traces.isEmpty() && traceStatus(m_traces.constFirst(), m_clock.now()) == TraceStatus::noAnswer;
}

QString TracerouteCardModel::openLocation() const
{
    if (m_traces.isEmpty() || !m_traces.constFirst().answered)
        return {};
    return TraceroutePage::location(m_traces.constFirst().id);
}

QString TracerouteCardModel::logLocation() const
{
    const std::optional<quint32> num = traceNodeNumOf(m_nodeNum);
    return num ? TracerouteLogPage::location(*num) : QString();
}

} // namespace korvane
