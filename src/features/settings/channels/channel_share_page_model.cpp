#include "features/settings/channels/channel_share_page_model.h"

#include "app/chat_providers.h"
#include "app/config_providers.h"
#include "app/provider_container.h"
#include "data/settings/channel_import.h"
#include "data/settings/channel_link.h"
#include "features/settings/channels/channel_share_rows_model.h"
#include "features/settings/channels/channels_page_model.h"
#include "ui/kit/clipboard.h"
#include "ui/kit/toasts.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {

QString ChannelSharePageModel::replaceOnText()
{
    return u"Этот QR-код содержит полную конфигурацию. Это заменит ваши существующие каналы и "
           u"настройки радио."_s;
}

QString ChannelSharePageModel::replaceOffText()
{
    return u"Каналы будут добавлены; существующие каналы и настройки LoRa сохранятся."_s;
}

QString ChannelSharePageModel::copiedText() { return u"Скопировано"_s; }

ChannelSharePageModel::ChannelSharePageModel(QObject* parent)
    : QObject(parent)
    , m_channels(new ChannelShareRowsModel(this))
    , m_presetName(u"LongFast"_s)
{
}

ChannelSharePageModel::ChannelSharePageModel(ProviderContainer& container, QObject* parent)
    : ChannelSharePageModel(parent)
{
    attach(container);
}

ChannelSharePageModel::~ChannelSharePageModel() = default;

void ChannelSharePageModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void ChannelSharePageModel::attach(ProviderContainer& container)
{
    m_container = &container;
    m_channelsSubscription = container.listen(
        channelsProvider,
        [this](const AsyncValue<QList<MeshChannel>>& channels) {
            m_rows = channels.hasValue() ? channels.value() : QList<MeshChannel>();
            m_rowsKnown = m_rowsKnown || channels.hasValue();
            rebuild();
        },
        true);
    m_presetSubscription = container.listen(
        presetNameProvider,
        [this](const AsyncValue<QString>& preset) {
            m_presetName = preset.hasValue() ? preset.value() : u"LongFast"_s;
            rebuild();
        },
        true);
    m_loraSubscription = container.listen(
        configProvider(u"lora"_s),
        [this](const AsyncValue<std::optional<meshtastic::Config>>& config) {
            m_lora.reset();
            if (config.hasValue() && config.value() && config.value()->has_lora())
                m_lora = config.value()->lora();
            rebuild();
        },
        true);
}

void ChannelSharePageModel::setReplace(bool replace)
{
    if (replace == m_replace)
        return;
    m_replace = replace;
    Q_EMIT replaceChanged();
    rebuild();
}

QString ChannelSharePageModel::replaceSubtitle() const
{
    return m_replace ? replaceOnText() : replaceOffText();
}

void ChannelSharePageModel::toggle(qint64 index)
{
    if (m_selection.contains(index))
        m_selection.remove(index);
    else
        m_selection.insert(index);
    rebuild();
}

void ChannelSharePageModel::copy()
{
    if (m_link.isEmpty())
        return;
    Clipboard::setText(m_link);
    Toasts::instance()->success(copiedText());
}

void ChannelSharePageModel::rebuild()
{
    QList<MeshChannel> active;
    for (const MeshChannel& row : std::as_const(m_rows)) {
        if (row.role() > 0)
            active << row;
    }
    std::stable_sort(active.begin(), active.end(),
        [](const MeshChannel& a, const MeshChannel& b) { return a.index() < b.index(); });
    // The selection is taken once, when the channel list is first known; a list still loading
    // would otherwise leave every box unticked for good.
    if (!m_selectionMade && m_rowsKnown) {
        m_selectionMade = true;
        for (const MeshChannel& row : std::as_const(active))
            m_selection.insert(row.index());
    }

    QList<ChannelShareRowsModel::Row> rows;
    QList<qint64> selected;
    for (const MeshChannel& row : std::as_const(active)) {
        const bool ticked = m_selection.contains(row.index());
        rows << ChannelShareRowsModel::Row { row.index(), ChannelsPageModel::channelTitle(row, m_presetName), ticked };
        if (ticked)
            selected << row.index();
    }
    m_channels->setRows(rows);

    QString link;
    if (!selected.isEmpty())
        link = ChannelLink::encode(ChannelImport::share(active, selected, m_lora), !m_replace);
    if (link != m_link) {
        m_link = link;
        Q_EMIT linkChanged();
    }
}

} // namespace korvane
