/*
 * Builds the SQL that creates an index from its stored parts, deriving the IF NOT EXISTS form from
 * the plain one.
 */
#include "data/database/index_info.h"

using namespace Qt::StringLiterals;

namespace korvane {

IndexInfo::IndexInfo(QString name, QString table, QStringList columns, QString condition)
    : m_name(std::move(name))
    , m_table(std::move(table))
    , m_columns(std::move(columns))
    , m_condition(std::move(condition))
{
}

QString IndexInfo::createStatement() const
{
    QString statement = u"CREATE INDEX "_s + m_name + u" ON "_s + m_table + u" ("_s
        + m_columns.join(u", "_s) + u')';
    if (!m_condition.isEmpty())
        statement += u" WHERE "_s + m_condition;
    return statement;
}

QString IndexInfo::createIfMissingStatement() const
{
    QString statement = createStatement();
    // The insertion point is 13, the length of the prefix that createStatement() writes; the two
    // literals must stay identical.
    statement.insert(qsizetype(u"CREATE INDEX "_s.size()), u"IF NOT EXISTS "_s);
    return statement;
}

} // namespace korvane
