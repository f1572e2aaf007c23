/*
 * Holds one list of connection rows and serves it both to views through data() and by row number
 * through get(). setRows() is the way in: it hands the held and the new list to the base's keyed
 * update. The endpoint is given out neither by role nor by get(); C++ code takes it from rows() or
 * find().
 */
#include "features/connection/connection_row_model.h"

using namespace Qt::StringLiterals;

namespace korvane {

ConnectionRowModel::ConnectionRowModel(QObject* parent)
    : KeyedListModel(parent)
{
}

int ConnectionRowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ConnectionRowModel::data(const QModelIndex& index, int role) const
{
    // Rejects invalid, out-of-range and child indexes, which at() below needs, since it asserts on
    // a row outside the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case KeyRole:
        return row.key;
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case IconRole:
        return row.icon;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConnectionRowModel::roleNames() const
{
    return { { KeyRole, "key" }, { TitleRole, "title" }, { SubtitleRole, "subtitle" },
        { IconRole, "icon" } };
}

std::optional<ConnectionRowModel::Row> ConnectionRowModel::find(const QString& key) const
{
    // Returns a copy, so the result outlives a later setRows().
    for (const Row& row : m_rows)
        if (row.key == key)
            return row;
    return std::nullopt;
}

void ConnectionRowModel::setRows(const QList<Row>& rows)
{
    applyRows(m_rows, rows, [](const Row& row) { return row.key; });
}

QVariantMap ConnectionRowModel::get(int index) const
{
    if (index < 0 || index >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index);
    return { { u"key"_s, row.key }, { u"title"_s, row.title }, { u"subtitle"_s, row.subtitle },
        { u"icon"_s, row.icon } };
}

} // namespace korvane
