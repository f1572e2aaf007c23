#include "features/settings/section/form_fields_model.h"

namespace korvane {

namespace {

    // QML's role names, indexed from FieldKeyRole on, and the entries they read (the key role
    // reads the row key). "enabled" is a property of every QML item, so its role is named apart.
    struct FieldRoleName {
        const char* role;
        const char16_t* entry;
    };
    constexpr FieldRoleName fieldRoleNames[] = { { "fieldKey", u"" }, { "kind", u"kind" },
        { "label", u"label" }, { "help", u"help" }, { "helpText", u"helpText" },
        { "fieldEnabled", u"enabled" }, { "value", u"value" }, { "valueText", u"valueText" },
        { "error", u"error" }, { "unit", u"unit" }, { "obscure", u"obscure" },
        { "options", u"options" }, { "choiceIndex", u"choiceIndex" }, { "pinTypes", u"pinTypes" },
        { "pins", u"pins" }, { "pinCount", u"pinCount" }, { "canAddPin", u"canAddPin" } };

} // namespace

FormFieldsModel::FormFieldsModel(QObject* parent)
    : KeyedListModel(parent)
{
}

int FormFieldsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FormFieldsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    if (role == FieldKeyRole || role == Qt::DisplayRole)
        return row.key;
    const int at = role - FieldKeyRole;
    if (at <= 0 || at >= int(std::size(fieldRoleNames)))
        return {};
    return row.entries.value(QString::fromUtf16(fieldRoleNames[at].entry));
}

QHash<int, QByteArray> FormFieldsModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int at = 0; at < int(std::size(fieldRoleNames)); ++at)
        names.insert(FieldKeyRole + at, fieldRoleNames[at].role);
    return names;
}

QStringList FormFieldsModel::keys() const
{
    QStringList out;
    for (const Row& row : m_rows)
        out << row.key;
    return out;
}

void FormFieldsModel::setRows(const QList<Row>& rows)
{
    applyRows(m_rows, rows, [](const Row& row) { return row.key; });
}

} // namespace korvane
