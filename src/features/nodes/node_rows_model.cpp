#include "features/nodes/node_rows_model.h"

namespace korvane {

namespace {

    qint64 numOf(const NodeRowsModel::Row& row) { return row.num; }

} // namespace

void NodeRowsModel::setRows(const QList<Row>& rows)
{
    m_newest = rows;
    applyRows(m_rows, rows, numOf);
}

QList<qint64> NodeRowsModel::shownNums() const
{
    QList<qint64> nums;
    nums.reserve(m_rows.size());
    for (const Row& row : m_rows)
        nums.append(row.num);
    return nums;
}

void NodeRowsModel::showInOrder(const QList<qint64>& nums)
{
    if (!isOrderHeld())
        return;
    const QList<Row> newest = m_newest;
    QHash<qint64, qsizetype> at;
    at.reserve(newest.size());
    // From the end, so that the first row of a repeated number wins, as in a diff.
    for (qsizetype i = newest.size() - 1; i >= 0; --i)
        at.insert(newest.at(i).num, i);
    QList<Row> arranged;
    arranged.reserve(nums.size());
    for (const qint64 num : nums) {
        const auto found = at.constFind(num);
        if (found != at.cend())
            arranged.append(newest.at(*found));
    }
    // Shown now as one batch, then the newest rows wait behind them again.
    applyRows(m_rows, arranged, numOf);
    applyWaitingRows();
    setRows(newest);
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
