#include "features/settings/extras/section_extras_model.h"

namespace korvane {

SectionExtrasModel::SectionExtrasModel(QObject* parent)
    : KeyedListModel(parent)
{
}

int SectionExtrasModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SectionExtrasModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SectionExtra& row = m_rows.at(index.row());
    switch (role) {
    case ExtraIdRole:
        return row.id;
    case KindRole:
        return row.kind;
    case Qt::DisplayRole:
    case TextRole:
        return row.text;
    case IconRole:
        return row.icon;
    case DataRole:
        return row.data;
    default:
        return {};
    }
}

QHash<int, QByteArray> SectionExtrasModel::roleNames() const
{
    return { { ExtraIdRole, "extraId" }, { KindRole, "kind" }, { TextRole, "text" },
        { IconRole, "icon" }, { DataRole, "details" } };
}

QStringList SectionExtrasModel::kinds() const
{
    QStringList out;
    for (const SectionExtra& row : m_rows)
        out << row.kind;
    return out;
}

void SectionExtrasModel::setRows(const QList<SectionExtra>& rows)
{
    applyRows(m_rows, rows, [](const SectionExtra& row) { return row.id; });
}

} // namespace korvane
