#pragma once

#include "data/nodedb/node_db_entry.h"
#include "data/nodedb/node_db_use.h"
#include "data/nodedb/node_dbs.h"
#include "korvane_app_export.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class AppDatabase;

// The node database files as the data screen manages them: listed with a display name and a
// size, deleted, exported (the application database too) as compacted SQLite files, and
// imported back. The node database in use is never deleted or overwritten, and is read only
// through its open connection.
//
// Used from the UI thread; every operation returns a future and never blocks it. File work and
// the temporary databases run on a thread of the store's own, the open databases on their own
// threads. Operations run one after another in the order called, since exports share one
// temporary file and imports another ("export.tmp.sqlite", "import.tmp.sqlite" in the folder);
// both are deleted before and after each use and are made owner-only, as are the files
// installed by an import. Imported files are untrusted (ImportedDb) until checked.
//
// The node number passed as in use is checked when an operation is called; the registry of
// databases in use (NodeDbUse) is checked again at the moment of the file work, in one step with
// it, since a radio connecting meanwhile (while the user is asked, or while the operation waits
// its turn) may open that database. Files held there are never deleted or replaced. A delete
// refuses a database still in its close window; an import that replaces one has it closed
// early (NodeDbUse::closeEarly) and waits for that close before the file work.
//
// Failures: NodeDbFormatError for a file that cannot be imported (ActiveNode for the database
// of a node in use), NodeDbInUseError for deleting a database in use, FileError and DatabaseError
// as they come. The application database and the databases passed in may be destroyed while an
// operation runs; it then fails.
class KORVANE_APP_EXPORT NodeDbStore {
public:
    // Asked before an import replaces the database of the node it names; true to replace.
    using Confirm = std::function<QFuture<bool>(quint32 nodeNum)>;

    // `dir` is the folder of every database file (the documents folder); `appDb` the
    // application database; `inUse` the registry of the databases with a connection.
    NodeDbStore(QString dir, AppDatabase& appDb,
        std::shared_ptr<NodeDbUse> inUse = std::make_shared<NodeDbUse>());
    // Operations still running finish on their own.
    ~NodeDbStore();
    NodeDbStore(const NodeDbStore&) = delete;
    NodeDbStore& operator=(const NodeDbStore&) = delete;

    const QString& dir() const;
    // The file of the database of `nodeNum`.
    QString path(quint32 nodeNum) const;

    // The databases of "db.nodes", in its order. The one of `activeNum` is named from `openDb`
    // (the database in use) and listed whether or not its file exists; any other whose file
    // is gone is dropped, from "db.nodes" too.
    QFuture<QList<NodeDbEntry>> list(quint32 activeNum, AppDatabase& openDb);
    // Deletes the database of `nodeNum` and takes it off "db.nodes".
    QFuture<void> deleteDb(quint32 nodeNum, quint32 activeNum);
    // The bytes of a compacted copy of the database of `nodeNum`; the one in use is copied
    // through `openDb`.
    QFuture<QByteArray> exportDb(quint32 nodeNum, quint32 activeNum, AppDatabase& openDb);
    // The bytes of a compacted copy of the application database.
    QFuture<QByteArray> exportApp();
    // Installs an exported node database as its node's database, second in "db.nodes", after
    // `confirm` agreed when that node has a database already. The node number installed, or
    // none when the user declined; declining, like any failure, changes nothing. Nodes in
    // `keepFiles` or held in use keep their files if they fall off the list.
    QFuture<std::optional<quint32>> importDb(
        QByteArray bytes, quint32 activeNum, Confirm confirm, QSet<quint32> keepFiles = {});
    // The same from the file the user chose at `path`, copied on the store's thread into the
    // temporary file, so that a large file is never held in memory; a file that cannot be read
    // fails with FileError.
    QFuture<std::optional<quint32>> importDb(
        const QString& path, quint32 activeNum, Confirm confirm, QSet<quint32> keepFiles = {});
    // Replaces every setting but "db.nodes" and the chats' read marks (AppDatabase::isReadKey),
    // and every remembered connection, with those of an exported application database, in one
    // transaction; the file's own list and marks are left out. The number of settings imported.
    QFuture<int> importApp(QByteArray bytes);
    // The same from the file the user chose at `path`, copied as importDb does.
    QFuture<int> importApp(const QString& path);

    // "db.nodes" after an import of `nodeNum`: unchanged when it is listed already, else the
    // first entry, then `nodeNum`, then the rest, at most five; numbers falling off are evicted
    // unless in `keepFiles`.
    static NodeDbs::ListChange insertImportedDb(
        const QList<quint32>& list, quint32 nodeNum, const QSet<quint32>& keepFiles = {});

private:
    struct Shared;
    struct Turn;
    // What an import reads: the bytes given, or the file at a path.
    struct ImportSource {
        QByteArray bytes;
        std::optional<QString> path;
    };

    static QCoro::Task<QList<NodeDbEntry>> listTask(
        std::shared_ptr<Shared> shared, quint32 activeNum, QPointer<AppDatabase> openDb);
    static QCoro::Task<void> deleteTask(std::shared_ptr<Shared> shared, quint32 nodeNum);
    static QCoro::Task<QByteArray> exportTask(std::shared_ptr<Shared> shared,
        std::optional<quint32> nodeNum, quint32 activeNum, QPointer<AppDatabase> openDb);
    static QCoro::Task<std::optional<quint32>> importTask(std::shared_ptr<Shared> shared,
        ImportSource source, quint32 activeNum, Confirm confirm, QSet<quint32> keepFiles);
    static QCoro::Task<int> importAppTask(std::shared_ptr<Shared> shared, ImportSource source);
    // Fills the empty place `temp` from `source`, on the store's thread; NodeDbFormatError when
    // it does not start as an SQLite file.
    static void fillTemporary(const ImportSource& source, const QString& temp);

    std::shared_ptr<Shared> m_shared;
};

} // namespace korvane
