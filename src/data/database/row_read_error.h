#pragma once

#include "data/database/database_error.h"
#include "korvane_app_export.h"

namespace korvane {

// A stored value that cannot be read as its column's kind (NULL in a NOT NULL column, a time
// text that is not ISO-8601, an enumeration index out of range). The whole query fails with it;
// no row is made up or skipped.
class KORVANE_APP_EXPORT RowReadError : public DatabaseError {
public:
    RowReadError(QString tableName, QString columnName, QString detail);
    ~RowReadError() override;

    const QString& tableName() const noexcept { return m_tableName; }
    const QString& columnName() const noexcept { return m_columnName; }

private:
    QString m_tableName;
    QString m_columnName;
};

} // namespace korvane
