#pragma once

#include "data/database/column_info.h"
#include "korvane_app_export.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace korvane {

// The description of one table: its SQL name, columns in declaration order, primary key and
// unique keys, from which the table statement and the column additions are built.
class KORVANE_APP_EXPORT TableInfo {
public:
    TableInfo(QString name, QList<const ColumnInfo*> columns, QStringList primaryKey,
        QList<QStringList> uniqueKeys = {});

    const QString& name() const { return m_name; }
    const QList<const ColumnInfo*>& columns() const { return m_columns; }
    const QStringList& primaryKey() const { return m_primaryKey; }
    const QList<QStringList>& uniqueKeys() const { return m_uniqueKeys; }

    // The column with this SQL name, or nullptr.
    const ColumnInfo* column(QStringView sqlName) const;
    // Position of the column with this SQL name, or -1.
    int indexOf(QStringView sqlName) const;
    // The key is one integer column, so SQLite uses it as the row id.
    bool isRowIdKey(const ColumnInfo& column) const;
    // An insert must give this column: NOT NULL, no default, not an integer row-id key.
    bool isRequired(const ColumnInfo& column) const;
    // The same for the column at `position`.
    bool isRequired(int position) const { return m_required.at(position); }

    // "CREATE TABLE IF NOT EXISTS \"name\" (columns[, PRIMARY KEY (...)][, UNIQUE (...)]);"
    QString createStatement() const;
    // "ALTER TABLE \"name\" ADD COLUMN <definition>;"
    QString addColumnStatement(const ColumnInfo& column) const;
    // "SELECT" and every column by name, in column order, then "FROM" and the table. A migrated
    // file keeps added columns at the end of its rows; naming them puts every column where the
    // row reader looks first, whatever the file's own order.
    QString selectStatement() const;

private:
    QString m_name;
    QList<const ColumnInfo*> m_columns;
    QStringList m_primaryKey;
    QList<QStringList> m_uniqueKeys;
    QList<bool> m_required;
};

} // namespace korvane
