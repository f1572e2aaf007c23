#include "app/app_paths.h"

#include "core/diagnostics/journal_file.h"
#include "data/database/app_database.h"

#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace korvane {

AppPaths AppPaths::standard()
{
    return { AppDatabase::defaultDirectory(), JournalFile::defaultFolder(),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) };
}

AppPaths AppPaths::under(const QString& root) { return { root, root + u"/logs"_s, {} }; }

} // namespace korvane
