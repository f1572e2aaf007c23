/*
 * Builds the rows, counts and states of a node list from the filtered nodes, the row layout, the
 * preset name and the clock. Subscriptions copy each input into a member; those that affect rows
 * then call refresh(), which reuses cached rows where it can and hands the result to m_rows, whose
 * order m_hold may keep still. Hiding the page drops the node and clock subscriptions, and showing
 * it makes them anew. Scroll position and a held row order pass from one page to the next through
 * a small object kept on the router.
 */
#include "features/nodes/node_list_model.h"

#include "app/chat_providers.h"
#include "app/core_providers.h"
#include "app/node_providers.h"
#include "app/preference_providers.h"
#include "app/provider_container.h"
#include "features/nodes/node_tile_facts.h"
#include "features/nodes/open_node.h"
#include "ui/kit/split_layout.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

const QString nodeListScrollName = u"nodeListScroll"_s;

// What a nodes page leaves on the window's router for the next one.
QObject* scrollMemory(QObject* owner)
{
    // The memory is a child of the owner, so it outlives the page that wrote it and is deleted
    // with the owner. Looking at direct children only keeps a namesake deeper in the tree from
    // being picked up.
    auto* memory = owner->findChild<QObject*>(nodeListScrollName, Qt::FindDirectChildrenOnly);
    if (!memory) {
        memory = new QObject(owner);
        memory->setObjectName(nodeListScrollName);
    }
    return memory;
}

} // namespace

// The hold is built on m_rows, so m_rows must stay declared before m_hold in the class. The system
// clock serves until attach() sets the container's one.
NodeListModel::NodeListModel(QObject* parent)
    : QObject(parent)
    , m_hold(m_rows, Clock::system())
{
}

NodeListModel::NodeListModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
    , m_hold(m_rows, Clock::system())
{
    attach(container);
}

NodeListModel::~NodeListModel() = default;

void NodeListModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void NodeListModel::attach(ProviderContainer& container)
{
    m_container = &container;
    m_hold.setClock(*container.read(timeSourceProvider));
    m_now = container.read(timeSourceProvider)->now();
    // While this is set, refresh() returns at once, so listeners called during attach() only store
    // their values. The single refresh() at the end then works with all of them in place.
    m_attaching = true;
    m_filterSubscription = container.listen(
        nodeFilterProvider,
        [this](const NodeFilter& filter) {
            // Both comparisons need the old filter, so they come before the assignment, and the
            // signals come after it so that their slots read the new one. A change of sort order
            // alone emits neither signal.
            const bool wasActive = m_filter.active();
            const bool queryMoved = filter.query() != m_filter.query();
            m_filter = filter;
            if (wasActive != m_filter.active())
                Q_EMIT filterActiveChanged();
            if (queryMoved)
                Q_EMIT queryChanged();
        },
        true);
    m_layoutSubscription = container.listen(
        nodeLayoutProvider,
        [this](const NodeLayout& layout) {
            m_layout = layout;
            refresh();
        },
        true);
    m_presetSubscription = container.listen(
        presetNameProvider,
        [this](const AsyncValue<QString>& preset) {
            m_ownPreset = preset.valueOr(defaultPresetName());
            refresh();
        },
        true);
    followShown();
    m_attaching = false;
    refresh();
    Q_EMIT stateChanged();
}

void NodeListModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    followShown();
    Q_EMIT shownChanged();
}

void NodeListModel::followShown()
{
    if (!m_container || m_container->isDisposed())
        return;
    // The three subscriptions are dropped together, while m_filtered, m_total and the cache stay
    // for the return.
    if (!m_shown) {
        m_filteredSubscription.reset();
        m_totalSubscription.reset();
        m_clockSubscription.reset();
        return;
    }
    // This one stands for all three: it is made last and reset along with the others.
    if (m_filteredSubscription.isActive())
        return;
    // The clock stood still meanwhile: the rows read next are aged from now.
    if (m_filtered.hasValue() || m_filtered.hasError()) {
        m_now = m_container->read(timeSourceProvider)->now();
        m_returning = true;
    }
    // While the nodes are read afresh after the page was hidden, the rows shown stay.
    const auto waiting = [this](const AsyncValue<QList<Node>>& nodes) {
        return m_returning && !nodes.hasValue() && !nodes.hasError();
    };
    m_clockSubscription = m_container->listen(
        clockProvider,
        [this](const AsyncValue<QDateTime>& clock) {
            // A reading equal to m_now is skipped, because refresh() would have nothing to age
            // again.
            if (!clock.hasValue() || clock.value() == m_now)
                return;
            m_now = clock.value();
            refresh();
        },
        true);
    m_totalSubscription = m_container->listen(
        nodesProvider,
        [this, waiting](const AsyncValue<QList<Node>>& nodes) {
            if (waiting(nodes))
                return;
            // Left empty while loading and after a failure without a value, which takes the counts
            // out of the title.
            std::optional<qsizetype> total;
            if (nodes.hasValue())
                total = nodes.value().size();
            if (total == m_total)
                return;
            m_total = total;
            Q_EMIT stateChanged();
        },
        true);
    m_filteredSubscription = m_container->listen(
        filteredNodesProvider,
        [this, waiting](const AsyncValue<QList<Node>>& filtered) {
            if (waiting(filtered))
                return;
            // The first reading with a value or an error ends the return. A later reading with
            // neither is stored and shows as loading.
            m_returning = false;
            m_filtered = filtered;
            refresh();
            Q_EMIT stateChanged();
        },
        true);
}

QString NodeListModel::title() const
{
    // One source for both titles: without counts the long one falls back to the bare word.
    const QString counts = shortTitle();
    return counts.isEmpty() ? u"Ноды"_s : u"Ноды ("_s + counts + u')';
}

QString NodeListModel::shortTitle() const
{
    // Counts need both readings. With 340 nodes, 12 of them passing, the text is "12 из 340"; when
    // all pass it is just "340".
    if (m_filtered.hasError() || !m_filtered.hasValue() || !m_total)
        return {};
    const qsizetype shown = m_filtered.value().size();
    if (shown == *m_total)
        return QString::number(*m_total);
    return u"%1 из %2"_s.arg(shown).arg(*m_total);
}

bool NodeListModel::noNodes() const
{
    return !m_filtered.hasError() && m_filtered.hasValue() && m_total.value_or(0) == 0;
}

bool NodeListModel::noMatch() const
{
    // Needs a total above zero, where noNodes() needs zero, so the two states never hold together.
    return !m_filtered.hasError() && m_filtered.hasValue() && m_total.value_or(0) > 0
        && m_filtered.value().isEmpty();
}

void NodeListModel::setQuery(const QString& text)
{
    if (!m_container || m_container->isDisposed())
        return;
    const NodeFilter current = m_container->read(nodeFilterProvider);
    // Setting the same text again, as a field bound to `query` may do, does not replace the
    // filter.
    if (current.query() == text)
        return;
    m_container->set(nodeFilterProvider, current.copyWith({ .query = text }));
}

void NodeListModel::refresh()
{
    if (m_attaching || !m_container)
        return;
    // While the list loads or failed the page shows no rows at all.
    const QList<Node> nodes
        = m_filtered.hasError() ? QList<Node>() : m_filtered.valueOr(QList<Node>());
    // These three go into every row, so a change of any one makes the whole cache stale. A tick of
    // the clock changes m_now and so ages all rows again.
    if (!(m_cacheLayout == m_layout) || m_cachePreset != m_ownPreset || m_cacheNow != m_now) {
        m_cache.clear();
        m_cacheLayout = m_layout;
        m_cachePreset = m_ownPreset;
        m_cacheNow = m_now;
    }
    // Rows worked out now are aged from now, not from the last tick, which may be ten seconds
    // old: a node heard two hours ago must not read "1 ч назад" in green meanwhile.
    const QDateTime at = m_container->read(timeSourceProvider)->now();
    QList<NodeRowsModel::Row> rows;
    rows.reserve(nodes.size());
    for (const Node& node : nodes) {
        // Three cases: an unknown node gets an entry with an empty row, an unchanged one reuses
        // its row and skips the work, and a changed one has its copy replaced. The first and the
        // last go on to have the row worked out below.
        auto found = m_cache.find(node.num());
        if (found == m_cache.end()) {
            found = m_cache.insert(node.num(), CachedRow { node, {} });
        } else if (found->node == node) {
            rows << found->row;
            continue;
        } else {
            found->node = node;
        }
        found->row = NodeRowsModel::Row { node.num(),
            NodeTileFacts::of(node, m_layout, m_ownPreset, at).toVariant() };
        rows << found->row;
    }
    // Rows the filter hides are kept for the next keystroke; those of nodes that are gone from
    // the database are forgotten.
    if (m_cache.size() > std::max(rows.size(), m_total.value_or(0))) {
        QSet<qint64> listed;
        listed.reserve(rows.size());
        for (const NodeRowsModel::Row& row : std::as_const(rows))
            listed.insert(row.num);
        m_cache.removeIf([&listed](const QHash<qint64, CachedRow>::iterator it) {
            return !listed.contains(it.key());
        });
    }
    // The rows must be handed over before applyWaitingRows() is called, so that it releases this
    // list and not the previous one.
    m_rows.setRows(rows);
    // A filter or sort order the user just chose is what he wants to see, pointer on the list
    // or not. The filtered nodes are worked out from the filter as it is now.
    const NodeFilter filter = m_container->read(nodeFilterProvider);
    // m_shownFilter moves on only when there is a value, so a filter chosen while the nodes are
    // loading still counts as new when they arrive. It starts empty, so the first reading counts
    // as new too.
    if (m_filtered.hasValue() && m_shownFilter != filter) {
        m_shownFilter = filter;
        m_rows.applyWaitingRows();
    }
}

void NodeListModel::open(AppRouter* router, double num, double windowWidth)
{
    const bool replaces = SplitLayout::isWide(windowWidth);
    // The order is left on the router before the node is opened, because the page made during that
    // call fetches it with takeOrder(). A narrow window or a list not held hands nothing over.
    if (replaces && m_hold.isHeld())
        rememberOrder(router, m_rows.shownNums());
    OpenNode::open(router, qint64(num), windowWidth);
    // The next page was made by now, or none will be for this tap.
    rememberOrder(router, {});
}

void NodeListModel::rememberScroll(QObject* owner, double num, double offset)
{
    if (!owner)
        return;
    QObject* memory = scrollMemory(owner);
    memory->setProperty("num", num);
    memory->setProperty("offset", offset);
}

namespace {

// Only reads: unlike scrollMemory() it creates no object. A null owner, no memory and a property
// never set all give an invalid QVariant.
QVariant nodeListRemembered(QObject* owner, const char* name)
{
    const auto* memory = owner
        ? owner->findChild<QObject*>(nodeListScrollName, Qt::FindDirectChildrenOnly)
        : nullptr;
    return memory ? memory->property(name) : QVariant();
}

} // namespace

double NodeListModel::rememberedNum(QObject* owner)
{
    // An explicit check, since an invalid QVariant would convert to 0 and not to the -1 that means
    // none.
    const QVariant num = nodeListRemembered(owner, "num");
    return num.isValid() ? num.toDouble() : -1;
}

double NodeListModel::rememberedOffset(QObject* owner)
{
    // With nothing remembered the conversion yields 0, which is no offset at all.
    return nodeListRemembered(owner, "offset").toDouble();
}

void NodeListModel::rememberOrder(QObject* owner, const QList<qint64>& nums)
{
    if (!owner)
        return;
    QObject* memory = scrollMemory(owner);
    // Setting a dynamic property to an invalid QVariant removes it, so an empty list leaves no
    // order behind for takeOrder() to find.
    memory->setProperty("order", nums.isEmpty() ? QVariant() : QVariant::fromValue(nums));
}

void NodeListModel::takeOrder(QObject* owner)
{
    const QVariant order = nodeListRemembered(owner, "order");
    if (!order.isValid())
        return;
    // Removed as soon as it is taken, so one order serves one page and a second call does nothing.
    rememberOrder(owner, {});
    m_hold.linger();
    // The type asked for must be the one rememberOrder() stored, or the conversion gives an empty
    // list.
    m_rows.showInOrder(order.value<QList<qint64>>());
}

} // namespace korvane
