#include "features/chat/emoji_picker_model.h"

#include "app/core_providers.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "core/platform/emoji_support.h"
#include "features/chat/emoji_catalog.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace korvane {

EmojiPickerModel::EmojiPickerModel(QObject* parent)
    : QAbstractListModel(parent)
{
    rebuild();
}

EmojiPickerModel::~EmojiPickerModel() = default;

void EmojiPickerModel::componentComplete()
{
    if (m_support)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this)) {
        if (const PlatformServices* services = container->read(platformServicesProvider))
            setEmojiSupport(services->emojiSupport());
    }
}

int EmojiPickerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant EmojiPickerModel::data(const QModelIndex& index, int role) const
{
    const QList<int>& rows = shownRows();
    if (!index.isValid() || index.row() < 0 || index.row() >= rows.size())
        return {};
    const int position = rows[index.row()];
    const EmojiCatalog::Emoji& emoji = EmojiCatalog::emoji()[position];
    switch (role) {
    case EmojiRole:
        return emoji.text;
    case NameRole:
        return emoji.name;
    case HasTonesRole:
        return !m_tones[position].isEmpty();
    default:
        return {};
    }
}

QHash<int, QByteArray> EmojiPickerModel::roleNames() const
{
    return { { EmojiRole, "emoji" }, { NameRole, "name" }, { HasTonesRole, "hasTones" } };
}

QVariantList EmojiPickerModel::categories() const
{
    QVariantList list;
    for (const EmojiCatalog::Category& category : EmojiCatalog::categories())
        list.append(QVariantMap { { u"label"_s, category.label }, { u"icon"_s, category.icon } });
    return list;
}

void EmojiPickerModel::setCategory(int category)
{
    if (category < 0 || category >= m_byCategory.size() || category == m_category)
        return;
    const bool shownChanges = !isSearching();
    if (shownChanges)
        beginResetModel();
    m_category = category;
    if (shownChanges)
        endResetModel();
    Q_EMIT categoryChanged();
    if (shownChanges)
        Q_EMIT countChanged();
}

void EmojiPickerModel::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    beginResetModel();
    m_searchText = text;
    m_searchRows.clear();
    m_searched = !EmojiCatalog::searchForm(text).isEmpty();
    if (m_searched) {
        for (const int position : EmojiCatalog::search(text)) {
            if (m_drawable[position])
                m_searchRows.append(position);
        }
    }
    endResetModel();
    Q_EMIT searchTextChanged();
    Q_EMIT countChanged();
}

void EmojiPickerModel::setEmojiSupport(EmojiSupport* support)
{
    if (m_support)
        disconnect(m_support, nullptr, this, nullptr);
    m_support = support;
    if (support)
        connect(support, &EmojiSupport::checked, this, &EmojiPickerModel::reload);
    reload();
}

void EmojiPickerModel::reload()
{
    const bool loading = m_support && !m_support->isChecked();
    if (loading)
        prepare(*m_support);
    beginResetModel();
    const bool wasLoading = std::exchange(m_loading, loading);
    rebuild();
    endResetModel();
    Q_EMIT countChanged();
    if (wasLoading != loading)
        Q_EMIT loadingChanged();
}

void EmojiPickerModel::prepare(EmojiSupport& support)
{
    if (support.isCheckStarted())
        return;
    const QList<EmojiCatalog::Emoji>& all = EmojiCatalog::emoji();
    QStringList sequences;
    sequences.reserve(EmojiCatalog::sequenceCount());
    for (const EmojiCatalog::Emoji& emoji : all) {
        sequences.append(emoji.text);
        sequences.append(emoji.tones);
    }
    support.checkInBackground(sequences);
}

bool EmojiPickerModel::drawable(const QString& emoji) const
{
    return !m_support || m_support->canDrawCached(emoji);
}

void EmojiPickerModel::rebuild()
{
    const QList<EmojiCatalog::Emoji>& all = EmojiCatalog::emoji();
    m_byCategory = QList<QList<int>>(EmojiCatalog::categories().size());
    m_tones = QList<QStringList>(all.size());
    m_drawable = QList<bool>(all.size(), false);
    m_searchRows.clear();
    // Until the service's check has ended, nothing is asked of it here (each answer would lay
    // text out on this thread).
    if (m_loading)
        return;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const EmojiCatalog::Emoji& emoji = all[i];
        if (!drawable(emoji.text))
            continue;
        m_drawable[i] = true;
        for (const QString& tone : emoji.tones) {
            if (drawable(tone))
                m_tones[i].append(tone);
        }
        if (emoji.category >= 0 && emoji.category < m_byCategory.size())
            m_byCategory[emoji.category].append(int(i));
    }
    const QList<int> found = m_searched ? EmojiCatalog::search(m_searchText) : QList<int>();
    for (const int position : found) {
        if (m_drawable[position])
            m_searchRows.append(position);
    }
}

const QList<int>& EmojiPickerModel::shownRows() const
{
    static const QList<int> none;
    if (m_searched)
        return m_searchRows;
    return m_category < m_byCategory.size() ? m_byCategory[m_category] : none;
}

QString EmojiPickerModel::emojiAt(int row) const
{
    const QList<int>& rows = shownRows();
    if (row < 0 || row >= rows.size())
        return {};
    return EmojiCatalog::emoji()[rows[row]].text;
}

QStringList EmojiPickerModel::tonesOf(int row) const
{
    const QList<int>& rows = shownRows();
    if (row < 0 || row >= rows.size())
        return {};
    return QStringList { EmojiCatalog::emoji()[rows[row]].text } + m_tones[rows[row]];
}

} // namespace korvane
