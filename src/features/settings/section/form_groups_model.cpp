#include "features/settings/section/form_groups_model.h"

#include "features/settings/section/form_fields_model.h"

namespace korvane {

FormGroupsModel::FormGroupsModel(QObject* parent)
    : KeyedListModel(parent)
{
}

int FormGroupsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FormGroupsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case GroupKeyRole:
        return row.key;
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case GroupRole:
        return row.group;
    case FieldsRole:
        return QVariant::fromValue(static_cast<QObject*>(row.fields.data()));
    default:
        return {};
    }
}

QHash<int, QByteArray> FormGroupsModel::roleNames() const
{
    return { { GroupKeyRole, "groupKey" }, { TitleRole, "title" }, { GroupRole, "group" },
        { FieldsRole, "fields" } };
}

void FormGroupsModel::setRows(const QList<Row>& rows)
{
    applyRows(m_rows, rows, [](const Row& row) { return row.key; });
}

} // namespace korvane
