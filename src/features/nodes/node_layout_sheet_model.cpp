/*
 * Shows which optional facts a node row has, with a sample row, and stores the user's changes to
 * that choice. Layout, preset name and filtered nodes arrive through container subscriptions, are
 * copied into members and announced with changed(); fields() and preview() are then worked out
 * from those members on each read. setShown() only writes the setting, and the new layout comes
 * back through nodeLayoutProvider. A container must be attached first, by the constructor or by
 * componentComplete().
 */
#include "features/nodes/node_layout_sheet_model.h"

#include "app/app_setting_keys.h"
#include "app/chat_providers.h"
#include "app/core_providers.h"
#include "app/node_providers.h"
#include "app/preference_providers.h"
#include "app/provider_container.h"
#include "app/settings_access.h"
#include "features/nodes/node_tile_facts.h"

using namespace Qt::StringLiterals;

namespace korvane {

NodeLayoutSheetModel::NodeLayoutSheetModel(QObject* parent)
    : QObject(parent)
{
}

NodeLayoutSheetModel::NodeLayoutSheetModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
{
    attach(container);
}

NodeLayoutSheetModel::~NodeLayoutSheetModel() = default;

void NodeLayoutSheetModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void NodeLayoutSheetModel::attach(ProviderContainer& container)
{
    m_container = &container;
    m_layoutSubscription = container.listen(
        nodeLayoutProvider,
        [this](const NodeLayout& layout) {
            m_layout = layout;
            Q_EMIT changed();
        },
        true);
    m_presetSubscription = container.listen(
        presetNameProvider,
        [this](const AsyncValue<QString>& preset) {
            // The default preset name stands in while the reading has no value to give.
            m_ownPreset = preset.valueOr(defaultPresetName());
            Q_EMIT changed();
        },
        true);
    followNodes();
}

void NodeLayoutSheetModel::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    followNodes();
    Q_EMIT openChanged();
}

void NodeLayoutSheetModel::followNodes()
{
    // Only the subscription goes when the sheet closes; m_first stays and keeps the preview
    // filled.
    if (!m_open || !m_container || m_container->isDisposed()) {
        m_nodesSubscription.reset();
        return;
    }
    if (m_nodesSubscription.isActive())
        return;
    m_nodesSubscription = m_container->listen(
        filteredNodesProvider,
        [this](const AsyncValue<QList<Node>>& nodes) {
            // The preview stays while the nodes are read.
            if (!nodes.hasValue() && !nodes.hasError())
                return;
            const QList<Node> list = nodes.valueOr({});
            std::optional<Node> first;
            if (!list.isEmpty())
                first = list.first();
            // Only the head of the list matters here. A change to the second node or a later one
            // emits nothing, so the preview is not rebuilt for it.
            if (first == m_first)
                return;
            m_first = std::move(first);
            Q_EMIT changed();
        },
        true);
}

QVariantList NodeLayoutSheetModel::fields() const
{
    QVariantList list;
    for (const NodeRowField field : nodeRowFields()) {
        // The name is the key that setShown() takes back; the label is only for display.
        list << QVariantMap { { u"name"_s, nodeRowFieldName(field) },
            { u"label"_s, nodeRowFieldLabel(field) }, { u"shown"_s, m_layout.shows(field) } };
    }
    return list;
}

QVariantMap NodeLayoutSheetModel::preview() const
{
    // An empty map goes with hasPreview() being false when there is no node.
    if (!m_first || !m_container)
        return {};
    // Ages are reckoned from the moment of the read. No clock is followed here, so a view gets a
    // newer age with the next changed().
    return NodeTileFacts::of(
        *m_first, m_layout, m_ownPreset, m_container->read(timeSourceProvider)->now())
        .toVariant();
}

void NodeLayoutSheetModel::setShown(const QString& name, bool on)
{
    if (!m_container || m_container->isDisposed())
        return;
    // m_layout is not modified: toggle() yields the layout to be encoded, and the switch moves
    // once the stored value is reported back.
    for (const NodeRowField field : nodeRowFields()) {
        if (nodeRowFieldName(field) != name)
            continue;
        // Not awaited: saveSetting journals a failed write, and the stored layout stays.
        saveSetting(
            *m_container, AppSettingKeys::nodesLayout(), m_layout.toggle(field, on).encode());
        return;
    }
}

} // namespace korvane
