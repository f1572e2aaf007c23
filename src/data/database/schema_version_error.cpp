/*
 * Builds the exception for a database with a newer schema version, putting that number in the
 * Russian message and passing SQLITE_ERROR to the base.
 */
#include "data/database/schema_version_error.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace korvane {

SchemaVersionError::SchemaVersionError(int storedVersion, QString detail)
    : DatabaseError(u"База данных записана более новой версией приложения (версия схемы %1) "
                    u"и не подходит этой версии. Обновите приложение."_s.arg(storedVersion),
        SQLITE_ERROR, std::move(detail))
    , m_storedVersion(storedVersion)
{
}

SchemaVersionError::~SchemaVersionError() = default;

} // namespace korvane
