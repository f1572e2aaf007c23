#include "features/settings/home/report_log_lines.h"

namespace korvane {

void ReportLogLines::setText(const QString& text)
{
    beginResetModel();
    m_text = text;
    m_starts.clear();
    m_starts.append(0);
    for (qsizetype at = m_text.indexOf(u'\n'); at >= 0; at = m_text.indexOf(u'\n', at + 1))
        m_starts.append(at + 1);
    endResetModel();
    Q_EMIT countChanged();
}

QString ReportLogLines::line(int row) const
{
    if (row < 0 || row >= m_starts.size())
        return {};
    const qsizetype start = m_starts[row];
    const qsizetype end = row + 1 < m_starts.size() ? m_starts[row + 1] - 1 : m_text.size();
    return m_text.mid(start, end - start);
}

int ReportLogLines::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ReportLogLines::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != LineRole)
        return {};
    return line(index.row());
}

QHash<int, QByteArray> ReportLogLines::roleNames() const { return { { LineRole, "line" } }; }

} // namespace korvane
