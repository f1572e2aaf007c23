#pragma once

#include "data/database/database_error.h"
#include "korvane_app_export.h"

namespace korvane {

// A partial row refused before any statement runs: a required column is missing, a NOT NULL
// column is given NULL, or a value has no stored form (a date-time whose zone offset is not a
// whole number of minutes, for example).
class KORVANE_APP_EXPORT RowValidationError : public DatabaseError {
public:
    enum class Reason { MissingColumn, NullValue, InvalidValue };

    RowValidationError(Reason reason, QString tableName, QString columnName, QString detail = {});
    ~RowValidationError() override;

    Reason reason() const noexcept { return m_reason; }
    const QString& tableName() const noexcept { return m_tableName; }
    const QString& columnName() const noexcept { return m_columnName; }

private:
    Reason m_reason;
    QString m_tableName;
    QString m_columnName;
};

} // namespace korvane
