#include "features/settings/channels/channel_import_rows_model.h"

namespace korvane {

ChannelImportRowsModel::ChannelImportRowsModel(QObject* parent)
    : KeyedListModel(parent)
{
}

int ChannelImportRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChannelImportRowsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case PositionRole:
        return row.position;
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case LockedRole:
        return row.locked;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChannelImportRowsModel::roleNames() const
{
    return { { PositionRole, "position" }, { TitleRole, "channelTitle" }, { LockedRole, "locked" } };
}

void ChannelImportRowsModel::setRows(const QList<Row>& rows)
{
    applyRows(m_rows, rows, [](const Row& row) { return row.position; });
}

} // namespace korvane
