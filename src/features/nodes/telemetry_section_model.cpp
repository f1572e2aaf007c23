#include "features/nodes/telemetry_section_model.h"

#include "app/core_providers.h"
#include "app/node_providers.h"
#include "app/provider_container.h"
#include "app/telemetry_providers.h"
#include "data/mesh/last_heard_text.h"
#include "data/mesh/node_actions.h"
#include "features/nodes/node_actions_ui.h"
#include "features/nodes/telemetry_page.h"

#include <QVariantMap>

#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    std::optional<quint32> telemetrySectionNum(double value)
    {
        if (!(value >= 0) || value > double(std::numeric_limits<quint32>::max()))
            return std::nullopt;
        return quint32(value);
    }

} // namespace

TelemetrySectionModel::TelemetrySectionModel(QObject* parent)
    : QObject(parent)
{
}

TelemetrySectionModel::TelemetrySectionModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
{
    attach(container);
}

TelemetrySectionModel::~TelemetrySectionModel() = default;

void TelemetrySectionModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void TelemetrySectionModel::attach(ProviderContainer& container)
{
    m_container = &container;
    m_sendSubscription = container.listen(
        canSendProvider,
        [this](bool canSend) {
            m_canSend = canSend;
            Q_EMIT changed();
        },
        true);
    subscribe();
}

void TelemetrySectionModel::setNodeNum(double nodeNum)
{
    if (m_nodeNum == nodeNum)
        return;
    m_nodeNum = nodeNum;
    Q_EMIT nodeNumChanged();
    subscribe();
}

void TelemetrySectionModel::subscribe()
{
    m_nodeSubscription.reset();
    for (ProviderSubscription& subscription : m_kindSubscriptions)
        subscription.reset();
    m_newest.fill(std::nullopt);
    m_node.reset();
    const auto num = telemetrySectionNum(m_nodeNum);
    if (m_container && num) {
        m_nodeSubscription = m_container->listen(
            nodeProvider(*num),
            [this](const AsyncValue<std::optional<Node>>& node) {
                m_node = node.hasValue() ? node.value() : std::nullopt;
                Q_EMIT changed();
            },
            true);
        const QList<TelemetryKind> kinds = telemetryKinds();
        for (qsizetype i = 0; i < kinds.size() && i < qsizetype(m_kindSubscriptions.size());
             ++i) {
            m_kindSubscriptions.at(std::size_t(i)) = m_container->listen(
                telemetryProvider({ *num, kinds.at(i) }),
                [this, i](const AsyncValue<QList<TelemetrySample>>& samples) {
                    std::optional<QDateTime>& newest = m_newest.at(std::size_t(i));
                    if (samples.hasValue() && !samples.value().isEmpty())
                        newest = samples.value().constLast().takenAt();
                    else
                        newest.reset();
                    Q_EMIT changed();
                },
                true);
        }
    }
    Q_EMIT changed();
}

QVariantList TelemetrySectionModel::rows() const
{
    QVariantList rows;
    const auto num = telemetrySectionNum(m_nodeNum);
    if (!num || !m_container)
        return rows;
    const QDateTime now = m_container->read(timeSourceProvider)->now();
    const QList<TelemetryKind> kinds = telemetryKinds();
    for (qsizetype i = 0; i < kinds.size() && i < qsizetype(m_newest.size()); ++i) {
        const std::optional<QDateTime>& newest = m_newest.at(std::size_t(i));
        if (!newest)
            continue;
        const TelemetryKind kind = kinds.at(i);
        rows.append(QVariantMap { { u"kind"_s, telemetryKindName(kind) },
            { u"title"_s, telemetryKindLabel(kind) },
            { u"subtitle"_s, lastHeardText(*newest, now) },
            { u"location"_s, TelemetryPage::location(*num, kind) } });
    }
    return rows;
}

QString TelemetrySectionModel::requestSubtitle() const
{
    for (const std::optional<QDateTime>& newest : m_newest) {
        if (newest)
            return u"Нода ответит текущими значениями"_s;
    }
    return u"Замеров по радио пока нет"_s;
}

QStringList TelemetrySectionModel::menuLabels()
{
    QStringList labels;
    for (const TelemetryKind kind : telemetryKinds())
        labels.append(telemetryKindLabel(kind));
    labels.append(u"Локальная статистика"_s);
    return labels;
}

void TelemetrySectionModel::request(int entry)
{
    const auto num = telemetrySectionNum(m_nodeNum);
    const QList<TelemetryKind> kinds = telemetryKinds();
    if (!m_container || !num || !canRequest() || entry < 0 || entry > kinds.size())
        return;
    const std::shared_ptr<NodeActions> actions = m_container->read(nodeActionsProvider);
    if (!actions)
        return;
    const QString sent = u"Запрос отправлен — ждём ответ"_s;
    if (entry < kinds.size())
        runNodeAction(actions->requestTelemetry(*num, kinds.at(entry)), sent);
    else
        runNodeAction(actions->requestLocalStats(*num), sent);
}

} // namespace korvane
