/*
 * Turns the shared node filter into chips and switch rows for a view, and turns taps on them back
 * into a new filter. Data runs in a circle: a choice replaces the value of nodeFilterProvider, the
 * subscription made in attach() copies it into m_filter, and changed() has the views read the
 * lists again. The choosing methods leave m_filter alone and write only to the container. Without
 * a container the lists show a default filter and the choices do nothing.
 */
#include "features/nodes/node_filter_sheet_model.h"

#include "app/mirror_providers.h"
#include "app/node_providers.h"
#include "app/provider_container.h"
#include "data/mesh/node_facts.h"

#include <QVariantMap>

#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

// The value goes out to the view and comes back as the argument of a choose method or of
// setRole(), so it has to be a plain int that the receiving method can map back.
QVariantMap filterSheetChip(const QString& label, bool selected, int value)
{
    return { { u"label"_s, label }, { u"selected"_s, selected }, { u"value"_s, value } };
}

// An absent limit becomes -1, so the chip lists can compare plain ints: no hour limit selects "за
// всё время", a limit of 24 selects "за сутки".
int filterSheetValue(const std::optional<int>& value)
{
    return value.value_or(NodeFilterSheetModel::anyValue);
}

// The way back from filterSheetValue(). Any negative number means no limit, while 0 stays a real
// one: for hops, -1 is "любое" and 0 is "напрямую".
std::optional<int> filterSheetOptional(int value)
{
    return value < 0 ? std::nullopt : std::optional<int>(value);
}

// The table order is the chip order. chooseSort() searches the same table, so a sort order missing
// here can be neither shown nor chosen.
const std::pair<NodeSort, QString> filterSheetSorts[] = {
    { NodeSort::lastHeard, u"по времени"_s },
    { NodeSort::name, u"по имени"_s },
    { NodeSort::snr, u"по SNR"_s },
    { NodeSort::hops, u"по хопам"_s },
};

// Limits in hours, 168 being 7 × 24. A stored limit that is not listed, such as 12, leaves every
// chip of this row unselected.
const std::pair<int, QString> filterSheetHeard[] = {
    { 1, u"за час"_s },
    { 2, u"за 2 ч"_s },
    { 24, u"за сутки"_s },
    { 168, u"за 7 дней"_s },
    { NodeFilterSheetModel::anyValue, u"за всё время"_s },
};

const std::pair<int, QString> filterSheetHops[] = {
    { NodeFilterSheetModel::anyValue, u"любое"_s },
    { 0, u"напрямую"_s },
    { 1, u"1"_s },
    { 2, u"2"_s },
    { 3, u"3"_s },
};

// Serves both sourceChips() and the lookup in chooseSource(), as the sort table does for its pair.
const std::pair<NodeSource, QString> filterSheetSources[] = {
    { NodeSource::all, u"все"_s },
    { NodeSource::radio, u"радио"_s },
    { NodeSource::mirror, u"зеркало"_s },
};

} // namespace

NodeFilterSheetModel::NodeFilterSheetModel(QObject* parent)
    : QObject(parent)
{
}

NodeFilterSheetModel::NodeFilterSheetModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
{
    attach(container);
}

NodeFilterSheetModel::~NodeFilterSheetModel() = default;

void NodeFilterSheetModel::componentComplete()
{
    // A model built from C++ has its container already; only one made by QML has to look it up
    // through its engine.
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void NodeFilterSheetModel::attach(ProviderContainer& container)
{
    // Set before anything else because followNodes(), called at the end, gives up without it.
    m_container = &container;
    m_filterSubscription = container.listen(
        nodeFilterProvider,
        [this](const NodeFilter& filter) {
            // Stored before the signal, since the slots of changed() read the lists, and these are
            // built from m_filter.
            m_filter = filter;
            Q_EMIT changed();
        },
        true);
    m_mirrorSubscription = container.listen(
        mirrorActiveProvider,
        [this](const bool& active) {
            m_mirrorActive = active;
            Q_EMIT changed();
        },
        true);
    followNodes();
}

void NodeFilterSheetModel::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    followNodes();
    Q_EMIT openChanged();
}

void NodeFilterSheetModel::followNodes()
{
    // Closing drops the subscription but not m_knownRoles, so the role chips have something to
    // show on reopening. A destroyed or disposed container ends here too.
    if (!m_open || !m_container || m_container->isDisposed()) {
        m_nodesSubscription.reset();
        return;
    }
    // Both attach() and setOpen() lead here; this keeps a running subscription from being
    // replaced.
    if (m_nodesSubscription.isActive())
        return;
    m_nodesSubscription = m_container->listen(
        nodesProvider,
        [this](const AsyncValue<QList<Node>>& nodes) {
            // The roles known stay while the nodes are read.
            if (!nodes.hasValue() && !nodes.hasError())
                return;
            QSet<qint64> roles;
            for (const Node& node : nodes.valueOr({}))
                roles.insert(node.role());
            // Nodes change far more often than the set of their roles. Without this check each
            // reading would emit changed() and have all the chip lists rebuilt.
            if (roles == m_knownRoles)
                return;
            m_knownRoles = std::move(roles);
            Q_EMIT changed();
        },
        true);
}

QVariantList NodeFilterSheetModel::sortChips() const
{
    QVariantList chips;
    for (const auto& [sort, label] : filterSheetSorts)
        chips << filterSheetChip(label, m_filter.sort() == sort, int(sort));
    return chips;
}

QVariantList NodeFilterSheetModel::heardChips() const
{
    QVariantList chips;
    const int current = filterSheetValue(m_filter.onlineHours());
    for (const auto& [hours, label] : filterSheetHeard)
        chips << filterSheetChip(label, current == hours, hours);
    return chips;
}

QVariantList NodeFilterSheetModel::hopsChips() const
{
    QVariantList chips;
    const int current = filterSheetValue(m_filter.maxHops());
    for (const auto& [hops, label] : filterSheetHops)
        chips << filterSheetChip(label, current == hops, hops);
    return chips;
}

QVariantList NodeFilterSheetModel::roleChips() const
{
    QVariantList chips;
    // The choices depend on the selected roles and on those of the known nodes, so a change of
    // either must emit changed().
    for (const qint64 role : roleChoices(m_filter.roles(), m_knownRoles))
        chips << filterSheetChip(roleTitle(role), m_filter.roles().contains(role), int(role));
    return chips;
}

QVariantList NodeFilterSheetModel::sourceChips() const
{
    QVariantList chips;
    for (const auto& [source, label] : filterSheetSources)
        chips << filterSheetChip(label, m_filter.source() == source, int(source));
    return chips;
}

QVariantList NodeFilterSheetModel::switches() const
{
    // The key is what setSwitch() compares with, so a key renamed here must be renamed there as
    // well.
    auto row = [](const QString& key, const QString& title, const QString& subtitle, bool on) {
        return QVariantMap {
            { u"key"_s, key }, { u"title"_s, title }, { u"subtitle"_s, subtitle }, { u"on"_s, on }
        };
    };
    return {
        row(u"favoritesOnly"_s, u"Только избранные"_s, {}, m_filter.favoritesOnly()),
        row(u"encryptedOnly"_s, u"Только зашифрованные"_s, u"Есть публичный ключ (PKI)"_s,
            m_filter.encryptedOnly()),
        row(u"signedOnly"_s, u"Только подписанные"_s, u"Подписывают пакеты (прошивка 2.8)"_s,
            m_filter.signedOnly()),
        row(u"hideMqtt"_s, u"Скрыть ноды через MQTT"_s, {}, m_filter.hideMqtt()),
        row(u"showIgnored"_s, u"Показывать игнорируемые"_s, {}, m_filter.showIgnored()),
    };
}

void NodeFilterSheetModel::change(const NodeFilter::Changes& changes)
{
    if (!m_container || m_container->isDisposed())
        return;
    // Starts from the container's current value, not from m_filter, so that the fields not named
    // in `changes` are carried over as they stand now.
    const NodeFilter current = m_container->read(nodeFilterProvider);
    m_container->set(nodeFilterProvider, current.copyWith(changes));
}

void NodeFilterSheetModel::chooseSort(int value)
{
    // Searching the table instead of casting the int means that a number without a chip changes
    // nothing.
    for (const auto& [sort, label] : filterSheetSorts) {
        if (int(sort) == value)
            change({ .sort = sort });
    }
}

void NodeFilterSheetModel::chooseHeard(int value)
{
    // The number is not checked against the chips: 5 would be stored as a limit of five hours.
    change({ .onlineHours = filterSheetOptional(value) });
}

void NodeFilterSheetModel::chooseHops(int value)
{
    change({ .maxHops = filterSheetOptional(value) });
}

void NodeFilterSheetModel::chooseSource(int value)
{
    for (const auto& [source, label] : filterSheetSources) {
        if (int(source) == value)
            change({ .source = source });
    }
}

// The empty set means no restriction by role; allRoles() tests for just that.
void NodeFilterSheetModel::chooseAllRoles() { change({ .roles = QSet<qint64>() }); }

void NodeFilterSheetModel::setRole(int role, bool on)
{
    if (!m_container || m_container->isDisposed())
        return;
    // The whole set is replaced, so it is built from the current one: with {1} selected, switching
    // 4 on stores {1, 4}. Switching the last role off leaves the empty set, the same state as
    // chooseAllRoles().
    QSet<qint64> roles = m_container->read(nodeFilterProvider).roles();
    if (on)
        roles.insert(role);
    else
        roles.remove(role);
    change({ .roles = roles });
}

void NodeFilterSheetModel::setSwitch(const QString& key, bool on)
{
    // An unknown key matches no branch and leaves the filter alone.
    if (key == u"favoritesOnly")
        change({ .favoritesOnly = on });
    else if (key == u"encryptedOnly")
        change({ .encryptedOnly = on });
    else if (key == u"signedOnly")
        change({ .signedOnly = on });
    else if (key == u"hideMqtt")
        change({ .hideMqtt = on });
    else if (key == u"showIgnored")
        change({ .showIgnored = on });
}

void NodeFilterSheetModel::reset()
{
    if (!m_container || m_container->isDisposed())
        return;
    const NodeFilter current = m_container->read(nodeFilterProvider);
    // Built up from a default filter instead of through change(), which would keep every field not
    // named. Whatever is not listed here goes back to its default, including fields added to
    // NodeFilter later.
    m_container->set(nodeFilterProvider,
        NodeFilter().copyWith({ .query = current.query(), .sort = current.sort() }));
}

} // namespace korvane
