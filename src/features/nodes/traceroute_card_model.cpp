#include "features/nodes/traceroute_card_model.h"

#include "app/core_providers.h"
#include "app/provider_container.h"
#include "app/telemetry_providers.h"
#include "features/nodes/telemetry_page.h"
#include "features/nodes/traceroute_page.h"

#include <QTimer>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    std::optional<quint32> traceCardNodeNum(double value)
    {
        if (!(value >= 0) || value > std::numeric_limits<quint32>::max() || value != std::floor(value))
            return std::nullopt;
        return static_cast<quint32>(value);
    }

} // namespace

TracerouteCardModel::TracerouteCardModel(QObject* parent)
    : QObject(parent)
{
}

TracerouteCardModel::TracerouteCardModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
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
    const std::optional<quint32> num = traceCardNodeNum(m_nodeNum);
    if (num && m_container && !m_container->isDisposed()) {
        m_historySubscription = m_container->listen(
            tracerouteHistoryProvider(*num),
            [this](const AsyncValue<QList<TracerouteResult>>& history) {
                m_traces = history.hasValue() ? history.value() : QList<TracerouteResult>();
                scheduleClockCheck();
                Q_EMIT stateChanged();
            },
            true);
    }
    scheduleClockCheck();
    Q_EMIT stateChanged();
}

QDateTime TracerouteCardModel::now() const
{
    if (m_clockSubscription.isActive() && m_clockNow)
        return *m_clockNow;
    return m_container ? traceViewNow(*m_container) : QDateTime();
}

void TracerouteCardModel::scheduleClockCheck()
{
    if (m_clockCheckPending)
        return;
    m_clockCheckPending = true;
    // Never from inside the container's own notification.
    QTimer::singleShot(0, this, [this] {
        m_clockCheckPending = false;
        checkClock();
    });
}

void TracerouteCardModel::checkClock()
{
    if (!m_container || m_container->isDisposed())
        return;
    const bool needed = !m_traces.isEmpty()
        && traceStatus(m_traces.constFirst(), traceViewNow(*m_container)) == TraceStatus::pending;
    if (needed == m_clockSubscription.isActive())
        return;
    if (needed) {
        m_clockNow.reset();
        m_clockSubscription = m_container->listen(
            clockProvider,
            [this](const AsyncValue<QDateTime>& clock) {
                if (!clock.hasValue())
                    return;
                m_clockNow = clock.value();
                Q_EMIT stateChanged();
                scheduleClockCheck();
            },
            true);
    } else {
        m_clockSubscription.reset();
        m_clockNow.reset();
    }
    Q_EMIT stateChanged();
}

QString TracerouteCardModel::title() const
{
    return m_traces.isEmpty() ? QString() : dateTimeText(m_traces.constFirst().time);
}

QString TracerouteCardModel::subtitle() const
{
    return m_traces.isEmpty() ? QString() : traceSummary(m_traces.constFirst(), now());
}

bool TracerouteCardModel::noAnswer() const
{
    return !m_traces.isEmpty() && traceStatus(m_traces.constFirst(), now()) == TraceStatus::noAnswer;
}

QString TracerouteCardModel::openLocation() const
{
    if (m_traces.isEmpty() || !m_traces.constFirst().answered)
        return {};
    return TraceroutePage::location(m_traces.constFirst().id);
}

QString TracerouteCardModel::logLocation() const
{
    const std::optional<quint32> num = traceCardNodeNum(m_nodeNum);
    return num ? TracerouteLogPage::location(*num) : QString();
}

} // namespace korvane
