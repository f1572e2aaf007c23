/*
 * Turns a node number into a telemetry card's rows and request state. Attaching to a container or
 * changing the number runs subscribe(), which forgets the former node and listens anew; each
 * kind's callback stores a time in m_newest, from which refreshRows() rebuilds the rows. m_newest,
 * m_kindSubscriptions and telemetryKinds() share one index, so their order must agree.
 * followShown() separately takes up or drops the node's row and the clock.
 */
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

    // The negated comparison also turns NaN away, and both bounds come before the cast because
    // converting an out-of-range double to an integer is undefined. A fraction is cut off: -1
    // gives none, 5.7 gives 5.
    std::optional<quint32> telemetrySectionNum(double value)
    {
        if (!(value >= 0) || value > double(std::numeric_limits<quint32>::max()))
            return std::nullopt;
        return quint32(value);
    }

} // namespace

TelemetrySectionRows::TelemetrySectionRows(QObject* parent)
    : KeyedListModel(parent)
{
}

int TelemetrySectionRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TelemetrySectionRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return row.kind;
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case LocationRole:
        return row.location;
    default:
        return {};
    }
}

QHash<int, QByteArray> TelemetrySectionRows::roleNames() const
{
    return { { KindRole, "kind" }, { TitleRole, "title" }, { SubtitleRole, "subtitle" },
        { LocationRole, "location" } };
}

void TelemetrySectionRows::setRows(const QList<Row>& rows)
{
    applyRows(m_rows, rows, [](const Row& row) { return row.kind; });
}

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
    // Already attached by the constructor that takes a container.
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
    // Also picks up a number set before there was a container, which setNodeNum() could only
    // store.
    subscribe();
}

void TelemetrySectionModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    followShown();
    // The ages went on meanwhile.
    if (shown)
        refreshRows();
    Q_EMIT shownChanged();
}

// Can be called repeatedly, since an active subscription is kept. A change of node must therefore
// reset m_nodeSubscription first, as subscribe() does, or the former node would stay followed.
// Hiding leaves m_node as it was, so canRequest() goes on with the last known row.
void TelemetrySectionModel::followShown()
{
    if (!m_container || m_container->isDisposed())
        return;
    if (!m_shown) {
        m_clockSubscription.reset();
        m_nodeSubscription.reset();
        return;
    }
    // The ages in the subtitles move on with the clock's ticks.
    if (!m_clockSubscription.isActive())
        m_clockSubscription = m_container->listen(
            clockProvider, [this](const AsyncValue<QDateTime>&) { refreshRows(); });
    const auto num = telemetrySectionNum(m_nodeNum);
    if (!num || m_nodeSubscription.isActive())
        return;
    m_nodeSubscription = m_container->listen(
        nodeProvider(*num),
        [this](const AsyncValue<std::optional<Node>>& node) {
            // While the row is read again, the one known stays.
            if (!node.hasValue() && !node.hasError())
                return;
            // A failed read forgets the node, as does a value without a row, and canRequest()
            // turns false.
            m_node = node.hasValue() ? node.value() : std::nullopt;
            Q_EMIT changed();
        },
        true);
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
    // The old listeners go before the state is cleared, so that none is left to write the former
    // node's data into it. An invalid number passes here too and ends with an empty card.
    m_nodeSubscription.reset();
    for (ProviderSubscription& subscription : m_kindSubscriptions)
        subscription.reset();
    m_newest.fill(std::nullopt);
    m_node.reset();
    const auto num = telemetrySectionNum(m_nodeNum);
    followShown();
    if (m_container && num) {
        const QList<TelemetryKind> kinds = telemetryKinds();
        // The second bound keeps the index inside the fixed arrays, however long the kind list is.
        for (qsizetype i = 0; i < kinds.size() && i < qsizetype(m_kindSubscriptions.size()); ++i) {
            m_kindSubscriptions.at(std::size_t(i)) = m_container->listen(
                telemetryProvider({ *num, kinds.at(i) }),
                [this, i](const AsyncValue<QList<TelemetrySample>>& samples) {
                    std::optional<QDateTime>& newest = m_newest.at(std::size_t(i));
                    // Taking the last sample as the newest relies on the list running from oldest
                    // to newest. Loading, failure and an empty list all clear the slot, which
                    // removes the kind's row.
                    if (samples.hasValue() && !samples.value().isEmpty())
                        newest = samples.value().constLast().takenAt();
                    else
                        newest.reset();
                    refreshRows();
                    Q_EMIT changed();
                },
                true);
        }
    }
    // Needed even when nothing was subscribed: without a valid number this is what empties the
    // rows.
    refreshRows();
    Q_EMIT changed();
}

void TelemetrySectionModel::refreshRows()
{
    QList<TelemetrySectionRows::Row> rows;
    const auto num = telemetrySectionNum(m_nodeNum);
    if (!num || !m_container) {
        m_rows.setRows(rows);
        return;
    }
    // Read once, so that the ages in all rows are measured from the same moment.
    const QDateTime now = m_container->read(timeSourceProvider)->now();
    const QList<TelemetryKind> kinds = telemetryKinds();
    for (qsizetype i = 0; i < kinds.size() && i < qsizetype(m_newest.size()); ++i) {
        const std::optional<QDateTime>& newest = m_newest.at(std::size_t(i));
        if (!newest)
            continue;
        const TelemetryKind kind = kinds.at(i);
        rows.append({ telemetryKindName(kind), telemetryKindLabel(kind),
            lastHeardText(*newest, now), TelemetryPage::location(*num, kind) });
    }
    m_rows.setRows(rows);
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

// Entries follow menuLabels(): an index below the kind count picks that kind, and the count itself
// means local statistics. With four kinds, 2 asks for the third, 4 for the statistics, and 5 or -1
// does nothing.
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
