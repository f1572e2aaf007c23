#pragma once

#include "korvane_app_export.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace korvane {

class AppDatabase;

// The per-node database files: one file per radio node ("node_" and the number, ".sqlite", in
// the documents folder), and the list of those kept, most recently used first, at most five, in
// the application database's setting "db.nodes". Node 0 is the database used while no radio has
// reported its number. Also the one-time split of the single database of earlier versions into
// the application database plus one node database.
//
// The list functions are pure. The list never holds a number twice, and a number whose files
// must stay (the database in use, the one just replaced) is never among the evicted ones, even
// when it falls off the list. deleteDbFiles() blocks; migrateToNodeDbs() runs on the application
// database's thread.
class KORVANE_APP_EXPORT NodeDbs {
public:
    // A new list and the numbers that fell off it, whose database files are to be deleted.
    struct ListChange {
        QList<quint32> list;
        QList<quint32> evicted;

        bool operator==(const ListChange&) const = default;
    };

    // How many node databases are kept.
    static constexpr int maxKept = 5;

    // "db.nodes".
    static QString listKey();

    // The node numbers of a stored list: the whole numbers of a JSON array that fit a node
    // number, in order, each once (its first place counts); anything else, and text that is not
    // a JSON array, is skipped. Never fails.
    static QList<quint32> parseNodeDbs(const std::optional<QString>& text);
    // The list as compact JSON ("[1,2,3]").
    static QString formatNodeDbs(const QList<quint32>& list);

    // Puts `nodeNum` first and keeps at most five. Numbers beyond the fifth are evicted, except
    // those in `keepFiles`, which leave the list but keep their files.
    static ListChange useNodeDb(
        const QList<quint32>& list, quint32 nodeNum, const QSet<quint32>& keepFiles = {});
    // Cuts an ordered list of distinct numbers to five, evicting the rest but `keepFiles`.
    static ListChange keepAtMostFive(QList<quint32> ordered, const QSet<quint32>& keepFiles);

    // Reads "db.nodes" of the application database, applies `edit` and stores the new list when
    // it differs from the one read, all in one job of that database, so that no other change of
    // the list can come between; the result is what `edit` returned.
    static QFuture<ListChange> updateList(
        AppDatabase& appDb, std::function<ListChange(const QList<quint32>&)> edit);

    // Deletes the database file at `path` and each of its "-wal", "-shm" and "-journal"
    // companions that exists, in that order. FileError when a file cannot be tested or deleted;
    // the later ones are then left.
    static void deleteDbFiles(const QString& path);

    // The SQL names of the tables that hold what one radio reported: every table of the schema
    // but the settings and the remembered connections, in schema order.
    static QStringList nodeTables();

    // The one-time split, run at start-up before anything else uses a database. When
    // "db.nodes" exists (whatever it holds) nothing happens and the result is its first number,
    // or 0. Otherwise, when the application database holds node data, it is copied (compacted)
    // to the file `pathOf` gives for the own node number (0 when unknown), and the node tables
    // are emptied; "db.nodes" then holds that number alone, and it is the result. A failure
    // before the last step's transaction commits leaves the application database as it was, and
    // the next start tries again.
    static QFuture<quint32> migrateToNodeDbs(
        AppDatabase& appDb, std::function<QString(quint32)> pathOf);
};

} // namespace korvane
