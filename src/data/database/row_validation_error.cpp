/*
 * Builds the exception for a refused partial row: userText() picks a Russian sentence by reason,
 * and the message includes the detail only for InvalidValue.
 */
#include "data/database/row_validation_error.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    QString userText(
        RowValidationError::Reason reason, const QString& column, const QString& detail)
    {
        switch (reason) {
        case RowValidationError::Reason::MissingColumn:
            return u"Не заполнено обязательное поле %1"_s.arg(column);
        case RowValidationError::Reason::NullValue:
            return u"Поле %1 не может быть пустым"_s.arg(column);
        case RowValidationError::Reason::InvalidValue:
            return u"Недопустимое значение поля %1: %2"_s.arg(column, detail);
        }
        return {};
    }

} // namespace

// The base is built before the members, so the names are still intact when joined as
// "table.column" and are moved only afterwards.
RowValidationError::RowValidationError(
    Reason reason, QString tableName, QString columnName, QString detail)
    : DatabaseError(userText(reason, tableName + u'.' + columnName, detail), 0, detail)
    , m_reason(reason)
    , m_tableName(std::move(tableName))
    , m_columnName(std::move(columnName))
{
}

RowValidationError::~RowValidationError() = default;

} // namespace korvane
