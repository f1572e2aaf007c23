#pragma once

#include "data/database/sql_value.h"
#include "korvane_app_export.h"

#include <QStringList>

struct sqlite3_stmt;

namespace korvane {

// The current row of a running query, read by column position or by result column name. It is
// only valid inside the row callback that receives it.
class KORVANE_APP_EXPORT ResultRow {
public:
    int columnCount() const { return int(m_names->size()); }
    const QString& columnName(int index) const { return m_names->at(index); }

    // Position of the result column called `name`, or -1. `hint` is tried first.
    int indexOf(QStringView name, int hint = -1) const;
    // Position of the result column called "prefix.name" (just "name" when the prefix is empty),
    // or -1; the form in which joined queries name the columns of an aliased table.
    int indexOf(QStringView prefix, QLatin1StringView name, int hint = -1) const;

    SqlValue value(int index) const;
    // The value of the result column called `name`; a DatabaseError when there is none.
    SqlValue value(QStringView name) const;

private:
    friend class Connection;
    ResultRow(sqlite3_stmt* statement, const QStringList* names)
        : m_statement(statement)
        , m_names(names)
    {
    }

    sqlite3_stmt* m_statement;
    const QStringList* m_names;
};

} // namespace korvane
