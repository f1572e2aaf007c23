#include "features/settings/channels/channels_page_model.h"

#include "app/async_value.h"
#include "app/chat_providers.h"
#include "app/provider_container.h"
#include "data/settings/channel_edit.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr qint64 channelsPagePrimaryRole = 1;

} // namespace

QString ChannelsPageModel::editLocation(qint64 index, bool isNew)
{
    return u"/settings/channels/"_s + QString::number(index) + (isNew ? u"?new=1"_s : QString());
}

QList<ChannelsPageRow> ChannelsPageModel::rowsOf(
    const QList<MeshChannel>& channels, const QString& presetName)
{
    QList<MeshChannel> active;
    for (const MeshChannel& channel : channels) {
        if (channel.role() > 0)
            active << channel;
    }
    std::stable_sort(active.begin(), active.end(),
        [](const MeshChannel& a, const MeshChannel& b) { return a.index() < b.index(); });

    QList<ChannelsPageRow> rows;
    rows.reserve(active.size());
    for (const MeshChannel& channel : std::as_const(active)) {
        const bool primary = channel.role() == channelsPagePrimaryRole;
        ChannelsPageRow row;
        row.index = channel.index();
        row.title = channelTitle(channel, presetName);
        row.subtitle = primary ? u"Первичный"_s : u"Второй"_s;
        row.locked = channel.psk() && channel.psk()->size() >= 2;
        rows << row;
    }
    return rows;
}

QString ChannelsPageModel::channelTitle(const MeshChannel& channel, const QString& presetName)
{
    if (!channel.name().isEmpty())
        return channel.name();
    if (channel.role() == channelsPagePrimaryRole)
        return presetName.isEmpty() ? defaultPresetName() : presetName;
    return u"Channel "_s + QString::number(channel.index());
}

ChannelsPageModel::ChannelsPageModel(QObject* parent)
    : KeyedListModel(parent)
    , m_presetName(defaultPresetName())
{
    rebuild();
}

ChannelsPageModel::ChannelsPageModel(ProviderContainer& container, QObject* parent)
    : ChannelsPageModel(parent)
{
    attach(container);
}

ChannelsPageModel::~ChannelsPageModel() = default;

void ChannelsPageModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void ChannelsPageModel::attach(ProviderContainer& container)
{
    m_container = &container;
    if (container.isDisposed())
        return;
    m_channelsSubscription = container.listen(
        channelsProvider,
        [this](const AsyncValue<QList<MeshChannel>>& channels) {
            // Loading or failed: no rows, as if the radio had no channels.
            m_channels = channels.hasValue() ? channels.value() : QList<MeshChannel>();
            rebuild();
        },
        true);
    m_presetSubscription = container.listen(
        presetNameProvider,
        [this](const AsyncValue<QString>& preset) {
            m_presetName = preset.hasValue() ? preset.value() : defaultPresetName();
            rebuild();
        },
        true);
}

void ChannelsPageModel::rebuild()
{
    applyRows(m_rows, rowsOf(m_channels, m_presetName),
        [](const ChannelsPageRow& row) { return row.index; });
    const std::optional<qint64> free = ChannelEdit::nextFreeIndex(m_channels);
    if (free != m_freeIndex) {
        m_freeIndex = free;
        Q_EMIT addLocationChanged();
    }
}

QString ChannelsPageModel::addLocation() const
{
    return m_freeIndex ? editLocation(*m_freeIndex, true) : QString();
}

QString ChannelsPageModel::shareLocation() const { return u"/settings/channels/share"_s; }
QString ChannelsPageModel::importLocation() const { return u"/settings/channels/import"_s; }

int ChannelsPageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChannelsPageModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChannelsPageRow& row = m_rows.at(index.row());
    switch (role) {
    case SlotRole:
        return row.index;
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case LockedRole:
        return row.locked;
    case LocationRole:
        return editLocation(row.index);
    default:
        return {};
    }
}

QHash<int, QByteArray> ChannelsPageModel::roleNames() const
{
    return { { SlotRole, "slot" }, { TitleRole, "channelTitle" },
        { SubtitleRole, "channelSubtitle" }, { LockedRole, "locked" },
        { LocationRole, "location" } };
}

} // namespace korvane
