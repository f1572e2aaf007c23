#include "features/connection/connection_row_model.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace korvane {

ConnectionRowModel::ConnectionRowModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int ConnectionRowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ConnectionRowModel::data(const QModelIndex& index, int role) const
{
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
    for (const Row& row : m_rows)
        if (row.key == key)
            return row;
    return std::nullopt;
}

void ConnectionRowModel::setRows(const QList<Row>& rows)
{
    const int before = int(m_rows.size());
    QSet<QString> wanted;
    for (const Row& row : rows)
        wanted.insert(row.key);

    // Rows whose key is gone, from the end so indices stay valid.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (wanted.contains(m_rows.at(i).key))
            continue;
        beginRemoveRows({}, i, i);
        m_rows.removeAt(i);
        endRemoveRows();
    }

    for (int i = 0; i < rows.size(); ++i) {
        const Row& row = rows.at(i);
        int at = -1;
        for (int j = i; j < m_rows.size(); ++j) {
            if (m_rows.at(j).key == row.key) {
                at = j;
                break;
            }
        }
        if (at < 0) {
            beginInsertRows({}, i, i);
            m_rows.insert(i, row);
            endInsertRows();
            continue;
        }
        if (at != i) {
            beginMoveRows({}, at, at, {}, i);
            m_rows.move(at, i);
            endMoveRows();
        }
        if (!(m_rows.at(i) == row)) {
            m_rows[i] = row;
            Q_EMIT dataChanged(index(i), index(i));
        }
    }
    // Keys repeated in `rows` leave surplus rows at the end.
    if (m_rows.size() > rows.size()) {
        beginRemoveRows({}, int(rows.size()), int(m_rows.size()) - 1);
        m_rows.resize(rows.size());
        endRemoveRows();
    }
    if (before != m_rows.size())
        Q_EMIT countChanged();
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
