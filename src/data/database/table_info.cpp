/*
 * Turns column descriptions and key lists into the SQL that creates, extends and selects a table,
 * and answers lookups by column name. The constructor works out once which columns an insert must
 * supply, so later checks by position are plain list reads. Columns are held as bare pointers that
 * are not deleted here, so the descriptions must outlive the object.
 */
#include "data/database/table_info.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    QString quotedList(const QStringList& names)
    {
        QStringList quoted;
        for (const QString& name : names)
            quoted.append(quoteIdentifier(name));
        return quoted.join(u", "_s);
    }

} // namespace

TableInfo::TableInfo(QString name, QList<const ColumnInfo*> columns, QStringList primaryKey,
    QList<QStringList> uniqueKeys)
    : m_name(std::move(name))
    , m_columns(std::move(columns))
    , m_primaryKey(std::move(primaryKey))
    , m_uniqueKeys(std::move(uniqueKeys))
{
    // Filled in the body because isRequired() reads m_primaryKey, which must be set first; entry i
    // belongs to column i.
    m_required.reserve(m_columns.size());
    for (const ColumnInfo* column : std::as_const(m_columns))
        m_required.append(isRequired(*column));
}

const ColumnInfo* TableInfo::column(QStringView sqlName) const
{
    const int index = indexOf(sqlName);
    return index < 0 ? nullptr : m_columns.at(index);
}

int TableInfo::indexOf(QStringView sqlName) const
{
    // Linear scan with an exact, case-sensitive match; the first hit wins.
    for (int i = 0; i < m_columns.size(); ++i) {
        if (QLatin1StringView(m_columns[i]->name.data(), qsizetype(m_columns[i]->name.size()))
            == sqlName)
            return i;
    }
    return -1;
}

bool TableInfo::isRowIdKey(const ColumnInfo& column) const
{
    // With a key of two columns this is false for both, so neither is exempt from isRequired().
    return column.kind == ValueKind::Integer && m_primaryKey.size() == 1
        && m_primaryKey.first() == column.sqlName();
}

bool TableInfo::isRequired(const ColumnInfo& column) const
{
    return !column.nullable && !column.hasDefault() && !isRowIdKey(column);
}

QString TableInfo::createStatement() const
{
    QStringList definitions;
    bool autoIncrement = false;
    for (const ColumnInfo* column : m_columns) {
        definitions.append(column->definition());
        autoIncrement
            = autoIncrement || column->constraint == ColumnConstraint::PrimaryKeyAutoIncrement;
    }
    QString text = u"CREATE TABLE IF NOT EXISTS "_s + quoteIdentifier(m_name) + u" ("_s
        + definitions.join(u", "_s);
    // SQLite takes AUTOINCREMENT only inside the column's own PRIMARY KEY constraint and allows
    // one primary key per table, so a second clause here would make the statement fail.
    if (!m_primaryKey.isEmpty() && !autoIncrement)
        text += u", PRIMARY KEY ("_s + quotedList(m_primaryKey) + u')';
    for (const QStringList& key : m_uniqueKeys)
        text += u", UNIQUE ("_s + quotedList(key) + u')';
    return text + u");"_s;
}

QString TableInfo::addColumnStatement(const ColumnInfo& column) const
{
    return u"ALTER TABLE "_s + quoteIdentifier(m_name) + u" ADD COLUMN "_s + column.definition()
        + u';';
}

QString TableInfo::selectStatement() const
{
    QStringList columns;
    for (const ColumnInfo* column : m_columns)
        columns.append(quoteIdentifier(column->sqlName()));
    return u"SELECT "_s + columns.join(u", "_s) + u" FROM "_s + quoteIdentifier(m_name);
}

} // namespace korvane
