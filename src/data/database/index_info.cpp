#include "data/database/index_info.h"

using namespace Qt::StringLiterals;

namespace korvane {

IndexInfo::IndexInfo(QString name, QString table, QStringList columns)
    : m_name(std::move(name))
    , m_table(std::move(table))
    , m_columns(std::move(columns))
{
}

QString IndexInfo::createStatement() const
{
    return u"CREATE INDEX "_s + m_name + u" ON "_s + m_table + u" ("_s + m_columns.join(u", "_s)
        + u')';
}

} // namespace korvane
