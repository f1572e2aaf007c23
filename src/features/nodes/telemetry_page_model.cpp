/*
 * Drives the telemetry page from a node number and a kind. A change of either key goes through
 * subscribe(), which drops the old data and listens anew; samples, node updates and period changes
 * then lead to rebuild(). That cuts the samples to the period and derives the chart cards,
 * columns, headers and rows from the same list and the same "now". buildRows() also runs alone
 * when more rows are asked for, so it relies on m_samples and m_columns from the last rebuild.
 */
#include "features/nodes/telemetry_page_model.h"

#include "app/core_providers.h"
#include "app/node_providers.h"
#include "app/provider_container.h"
#include "app/telemetry_providers.h"
#include "core/common/local_time.h"
#include "core/proto/mesh.h"
#include "data/mesh/node_actions.h"
#include "features/nodes/node_actions_ui.h"
#include "features/nodes/telemetry_journal.h"
#include "features/nodes/telemetry_page.h"

#include <QHash>
#include <QVariantMap>

#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    const QString telemetryRequestSent = u"Запрос отправлен — ждём ответ"_s;

    std::optional<quint32> telemetryPageNum(double value)
    {
        // The negated test also turns away NaN, and the upper bound must hold before the cast,
        // because converting an out-of-range double to quint32 is undefined. The default of -1
        // gives no number; a fraction is cut, so 7.9 becomes 7.
        if (!(value >= 0) || value > double(std::numeric_limits<quint32>::max()))
            return std::nullopt;
        return quint32(value);
    }

} // namespace

TelemetryChartCards::TelemetryChartCards(QObject* parent)
    : KeyedListModel(parent)
{
}

int TelemetryChartCards::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant TelemetryChartCards::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_cards.size() || role != CardRole)
        return {};
    return QVariant::fromValue(m_cards.at(index.row()));
}

QHash<int, QByteArray> TelemetryChartCards::roleNames() const { return { { CardRole, "card" } }; }

void TelemetryChartCards::show(const QList<ChartGroup>& groups,
    const QList<TelemetrySample>& samples, const QDateTime& start, const QDateTime& now)
{
    QHash<QString, TelemetryChartCardModel*> kept;
    for (TelemetryChartCardModel* card : std::as_const(m_cards))
        kept.insert(card->groupTitle(), card);
    QList<TelemetryChartCardModel*> next;
    for (const ChartGroup& group : groups) {
        // take() removes the card from `kept`, so whatever remains after the loop belongs to
        // groups that are gone. It returns null for an unknown title, which leads to a new card.
        TelemetryChartCardModel* card = kept.take(group.title);
        if (!card)
            card = new TelemetryChartCardModel(this);
        card->update(group, samples, start, now);
        next.append(card);
    }
    // The rows change before the dropped cards are released, and deleteLater keeps those objects
    // alive until control is back in the event loop.
    applyRows(m_cards, next, [](TelemetryChartCardModel* card) { return card; });
    for (TelemetryChartCardModel* gone : std::as_const(kept))
        gone->deleteLater();
}

TelemetryPageModel::TelemetryPageModel(QObject* parent)
    : QObject(parent)
{
}

TelemetryPageModel::TelemetryPageModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
{
    attach(container);
}

TelemetryPageModel::~TelemetryPageModel() = default;

void TelemetryPageModel::componentComplete()
{
    // A model built with a container is already attached; attaching again would repeat its
    // subscriptions.
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void TelemetryPageModel::attach(ProviderContainer& container)
{
    // Set before subscribe(), which listens to nothing while there is no container.
    m_container = &container;
    m_sendSubscription = container.listen(
        canSendProvider,
        [this](bool canSend) {
            m_canSend = canSend;
            Q_EMIT nodeChanged();
        },
        true);
    subscribe();
}

void TelemetryPageModel::setNodeNum(double nodeNum)
{
    if (m_nodeNum == nodeNum)
        return;
    m_nodeNum = nodeNum;
    Q_EMIT keyChanged();
    subscribe();
}

void TelemetryPageModel::setKindName(const QString& name)
{
    if (m_kindName == name)
        return;
    m_kindName = name;
    // An unknown name leaves no kind: the title is empty, no samples are followed, and kindName()
    // returns the text as it was set.
    m_kind = telemetryKindFromName(name);
    Q_EMIT keyChanged();
    subscribe();
}

QString TelemetryPageModel::title() const
{
    return m_kind ? telemetryKindLabel(*m_kind) : QString();
}

QString TelemetryPageModel::nodeName() const
{
    if (!m_node)
        return {};
    return m_node->longName().isEmpty() ? proto::nodeIdString(quint32(m_node->num()))
                                        : m_node->longName();
}

bool TelemetryPageModel::canRequest() const { return m_canSend && m_node && m_node->onRadio(); }

QStringList TelemetryPageModel::periodLabels() { return { u"1Ч"_s, u"24Ч"_s, u"7Д"_s, u"Всё"_s }; }

std::optional<std::chrono::milliseconds> TelemetryPageModel::periodOf(int index)
{
    switch (index) {
    case 0:
        return std::chrono::hours(1);
    case 1:
        return std::chrono::hours(24);
    case 2:
        return std::chrono::hours(24 * 7);
    // Covers "Всё" at index 3 as well as any index outside the list; rebuild() then starts the
    // range at the first sample.
    default:
        return std::nullopt;
    }
}

QString TelemetryPageModel::journalTitle() const
{
    return u"Журнал · "_s + QString::number(m_samples.size());
}

QVariantList TelemetryPageModel::journalCells() const
{
    QVariantList cells;
    // Appending a list to a list adds its elements, so the rows are flattened: two rows of three
    // cells give six entries.
    for (const QVariant& row : m_rows)
        cells.append(row.toList());
    return cells;
}

void TelemetryPageModel::setPeriod(int index)
{
    if (index < 0 || index >= periodLabels().size() || index == m_periodIndex)
        return;
    m_periodIndex = index;
    Q_EMIT periodChanged();
    rebuild();
}

void TelemetryPageModel::showMore()
{
    if (!hasMore())
        return;
    // May pass the sample count: with 45 samples it goes from 30 to 60, buildRows() stops at 45
    // and hasMore() turns false. The charts do not depend on it, so no full rebuild is needed.
    m_shown += journalPage;
    buildRows();
    Q_EMIT samplesChanged();
}

void TelemetryPageModel::request()
{
    const auto num = telemetryPageNum(m_nodeNum);
    if (!m_container || !num || !m_kind || !canRequest())
        return;
    const std::shared_ptr<NodeActions> actions = m_container->read(nodeActionsProvider);
    if (!actions)
        return;
    runNodeAction(actions->requestTelemetry(*num, *m_kind), telemetryRequestSent);
}

void TelemetryPageModel::subscribe()
{
    // The old subscriptions end before the data is cleared, so samples of the previous node or
    // kind cannot appear under the new key.
    m_telemetrySubscription.reset();
    m_nodeSubscription.reset();
    m_all.clear();
    m_node.reset();
    const auto num = telemetryPageNum(m_nodeNum);
    if (m_container && num) {
        m_nodeSubscription = m_container->listen(
            nodeProvider(*num),
            [this](const AsyncValue<std::optional<Node>>& node) {
                // A state without a value, or a value without a row, counts as no node, which also
                // turns canRequest() off.
                m_node = node.hasValue() ? node.value() : std::nullopt;
                Q_EMIT nodeChanged();
                rebuild();
            },
            true);
        if (m_kind) {
            m_telemetrySubscription = m_container->listen(
                telemetryProvider({ *num, *m_kind }),
                [this](const AsyncValue<QList<TelemetrySample>>& samples) {
                    m_all = samples.valueOr({});
                    rebuild();
                },
                true);
        }
    }
    // Runs even when nothing could be subscribed, so the page empties after a change to an invalid
    // key.
    Q_EMIT nodeChanged();
    rebuild();
}

void TelemetryPageModel::rebuild()
{
    const QDateTime now = m_container
        ? LocalTime::system().toLocal(m_container->read(timeSourceProvider)->now())
        : LocalTime::system().toLocal(QDateTime::currentDateTimeUtc());
    const auto period = periodOf(m_periodIndex);
    m_samples = inPeriod(m_all, period, now);
    // A fixed period starts at now minus its length even when the first sample is later, so the
    // chart keeps its full width of time.
    if (period)
        m_start = now.addMSecs(-period->count());
    else
        m_start = m_samples.isEmpty() ? now : m_samples.constFirst().takenAt();
    // An empty list returns the table to its first 30 rows. Otherwise m_shown is kept, so new
    // samples do not fold rows opened with showMore().
    if (m_samples.isEmpty())
        m_shown = journalPage;

    m_cards.show(
        m_kind ? chartGroups(*m_kind, m_samples) : QList<ChartGroup> {}, m_samples, m_start, now);
    // The columns must be current before the headers and buildRows() use them, or cells and
    // headers would no longer line up.
    m_columns = m_kind ? telemetryJournalColumns(*m_kind, m_samples) : QList<Metric> {};
    m_headers = QStringList { u"Время"_s };
    for (const Metric& metric : std::as_const(m_columns))
        m_headers.append(telemetryJournalHeader(metric));
    buildRows();
    Q_EMIT samplesChanged();
}

void TelemetryPageModel::buildRows()
{
    m_rows.clear();
    const qsizetype count = std::min(m_shown, m_samples.size());
    m_rows.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        // Reads from the back to put the newest first, relying on samples in ascending time: with
        // 45 samples, row 0 is index 44.
        const TelemetrySample& sample = m_samples.at(m_samples.size() - 1 - i);
        // The time cell has no metric behind it, so it is added by hand to match the first header.
        QVariantList cells { QVariantMap {
            { u"text"_s, dateTimeText(LocalTime::system().toLocal(sample.takenAt())) },
            { u"rejected"_s, false } } };
        for (const Metric& metric : std::as_const(m_columns)) {
            const TelemetryJournalCell cell = telemetryJournalCell(metric, sample);
            cells.append(
                QVariantMap { { u"text"_s, cell.text }, { u"rejected"_s, cell.rejected } });
        }
        // The QVariant wrapper keeps the row as one element; appending the bare list would spill
        // its cells into m_rows and upset shownRows().
        m_rows.append(QVariant(cells));
    }
}

} // namespace korvane
