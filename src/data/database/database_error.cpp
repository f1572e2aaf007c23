/*
 * Both routes to a database error end in the protected constructor, which hands the user text to
 * Error and stores the code and detail separately.
 */
#include "data/database/database_error.h"

using namespace Qt::StringLiterals;

namespace korvane {

DatabaseError::DatabaseError(int extendedCode, QString sqliteMessage)
    : DatabaseError(u"Ошибка базы данных: "_s + sqliteMessage, extendedCode, sqliteMessage)
{
}

DatabaseError::DatabaseError(QString userMessage, int extendedCode, QString detail)
    : Error(std::move(userMessage))
    , m_extendedCode(extendedCode)
    , m_sqliteMessage(std::move(detail))
{
}

DatabaseError::~DatabaseError() = default;

} // namespace korvane
