#include "features/settings/channels/channel_share_rows_model.h"

namespace korvane {

ChannelShareRowsModel::ChannelShareRowsModel(QObject* parent)
    : KeyedListModel(parent)
{
}

int ChannelShareRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChannelShareRowsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case SlotRole:
        return row.index;
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case SelectedRole:
        return row.selected;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChannelShareRowsModel::roleNames() const
{
    return { { SlotRole, "slot" }, { TitleRole, "channelTitle" }, { SelectedRole, "ticked" } };
}

void ChannelShareRowsModel::setRows(const QList<Row>& rows)
{
    applyRows(m_rows, rows, [](const Row& row) { return row.index; });
}

} // namespace korvane
