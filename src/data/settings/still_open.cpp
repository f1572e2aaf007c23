/*
 * Turns a guarded pointer into a reference, throwing when the pointer has become null because the
 * database object was destroyed.
 */
#include "data/settings/still_open.h"

#include "data/database/app_database.h"
#include "data/database/database_error.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace korvane {

AppDatabase& stillOpen(const QPointer<AppDatabase>& database)
{
    if (!database)
        throw DatabaseError(SQLITE_MISUSE, u"database is closed"_s);
    return *database;
}

} // namespace korvane
