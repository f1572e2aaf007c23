#pragma once

#include "korvane_app_export.h"

#include <QString>
#include <QStringList>

namespace korvane {

// One index of the schema: not unique, every column ascending.
class KORVANE_APP_EXPORT IndexInfo {
public:
    IndexInfo(QString name, QString table, QStringList columns);

    const QString& name() const { return m_name; }
    const QString& table() const { return m_table; }
    const QStringList& columns() const { return m_columns; }

    // "CREATE INDEX name ON table (a, b)": unquoted names, no IF NOT EXISTS.
    QString createStatement() const;

private:
    QString m_name;
    QString m_table;
    QStringList m_columns;
};

} // namespace korvane
