#include "features/nodes/node_rows_model.h"

namespace korvane {

void NodeRowsModel::setRows(const QList<Row>& rows)
{
    applyRows(m_rows, rows, [](const Row& row) { return row.num; });
}

int NodeRowsModel::indexOf(double num) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (double(m_rows.at(i).num) == num)
            return int(i);
    }
    return -1;
}

double NodeRowsModel::numAt(int index) const
{
    return index >= 0 && index < m_rows.size() ? double(m_rows.at(index).num) : 0;
}

int NodeRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant NodeRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case NumRole:
        return double(row.num);
    case FactsRole:
        return row.facts;
    default:
        return {};
    }
}

QHash<int, QByteArray> NodeRowsModel::roleNames() const
{
    return { { NumRole, "num" }, { FactsRole, "facts" } };
}

} // namespace korvane
