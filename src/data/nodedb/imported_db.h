#pragma once

#include "data/database/app_settings_table.h"
#include "data/database/recent_connections_table.h"
#include "korvane_app_export.h"

#include <QList>
#include <QString>

namespace korvane {

class Connection;

// Reads a database file that came from outside (an import) without trusting it. The file is
// opened on the calling thread with SQLite's defences up (Connection::treatAsUntrusted), then
// refused unless it passes SQLite's integrity check and its schema holds nothing but this
// application's tables, indices and SQLite's own bookkeeping (no trigger, no view, nothing
// foreign); only then is it migrated like any database of ours, and after the migration each
// table's definition (columns, types, keys, constraints) must be the one our own schema gives a
// new file, so that our writes behave on it as on our own. A file too old to upgrade (or never
// stamped) is rebuilt empty by the migration, so its foreign tables go and nothing of it is
// read. The file is changed by the migration: pass a private copy. Every failure to read it
// becomes NodeDbFormatError. Blocking: run it off the UI thread.
class KORVANE_APP_EXPORT ImportedDb {
public:
    // What an application database offers to an import of settings.
    struct AppData {
        QList<AppSetting> settings;
        QList<RecentConnection> recentConnections;
    };

    // The own node number of the node database at `path`: the first row of `my_node`, which
    // must hold a whole number from 0 to 4294967295.
    static quint32 nodeNum(const QString& path);
    // Every settings row and remembered connection of the database at `path`.
    static AppData appData(const QString& path);

    // The checks made when such a file opens, before its migration; NodeDbFormatError when one
    // fails.
    static void checkBeforeMigration(Connection& connection);
};

} // namespace korvane
