#include "features/settings/data_mirror/mirror_page_hidden_rows.h"

#include <algorithm>

namespace korvane {

MirrorPageHiddenRows::MirrorPageHiddenRows(QObject* parent)
    : KeyedListModel(parent)
{
}

void MirrorPageHiddenRows::setKeys(const QSet<QString>& keys)
{
    QStringList sorted(keys.cbegin(), keys.cend());
    std::sort(sorted.begin(), sorted.end());
    applyRows(m_keys, sorted, [](const QString& key) { return key; });
}

int MirrorPageHiddenRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_keys.size());
}

QVariant MirrorPageHiddenRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_keys.size() || role != ChannelKeyRole)
        return {};
    return m_keys.at(index.row());
}

QHash<int, QByteArray> MirrorPageHiddenRows::roleNames() const
{
    return { { ChannelKeyRole, "channelKey" } };
}

} // namespace korvane
