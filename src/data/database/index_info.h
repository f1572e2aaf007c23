#pragma once

#include "korvane_app_export.h"

#include <QString>
#include <QStringList>

namespace korvane {

// One index of the schema: not unique, every column ascending; a partial index covers only the
// rows that match its condition.
class KORVANE_APP_EXPORT IndexInfo {
public:
    IndexInfo(QString name, QString table, QStringList columns, QString condition = {});

    const QString& name() const { return m_name; }
    const QString& table() const { return m_table; }
    const QStringList& columns() const { return m_columns; }
    // The WHERE condition of a partial index; empty for a whole-table one.
    const QString& condition() const { return m_condition; }

    // "CREATE INDEX name ON table (a, b)", then " WHERE " and the condition of a partial index:
    // unquoted names, no IF NOT EXISTS.
    QString createStatement() const;
    // The same with IF NOT EXISTS (SQLite stores both alike).
    QString createIfMissingStatement() const;

private:
    QString m_name;
    QString m_table;
    QStringList m_columns;
    QString m_condition;
};

} // namespace korvane
