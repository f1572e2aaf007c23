/*
 * Builds the exception for an unreadable stored value, with table, column and detail in its
 * Russian message and both names kept.
 */
#include "data/database/row_read_error.h"

using namespace Qt::StringLiterals;

namespace korvane {

RowReadError::RowReadError(QString tableName, QString columnName, QString detail)
    : DatabaseError(
        u"Не удалось прочитать поле %1.%2: %3"_s.arg(tableName, columnName, detail), 0, detail)
    , m_tableName(std::move(tableName))
    , m_columnName(std::move(columnName))
{
}

RowReadError::~RowReadError() = default;

} // namespace korvane
