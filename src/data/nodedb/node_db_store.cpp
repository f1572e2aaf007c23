#include "data/nodedb/node_db_store.h"

#include "core/async/run_on.h"
#include "core/common/file_error.h"
#include "core/proto/mesh.h"
#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "data/database/database_error.h"
#include "data/nodedb/imported_db.h"
#include "data/nodedb/node_db_format_error.h"
#include "data/nodedb/node_db_in_use_error.h"
#include "data/nodedb/private_files.h"

#include <QCoroFuture>
#include <QHash>
#include <QPromise>
#include <QThreadPool>

#include <sqlite3.h>

#include <exception>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using Kind = NodeDbFormatError::Kind;

    const QString exportTempName = u"/export.tmp.sqlite"_s;
    const QString importTempName = u"/import.tmp.sqlite"_s;

    // SQLite's header starts with these 15 characters (and a zero byte); the header is 100 bytes.
    constexpr char sqliteSignature[] = "SQLite format 3";
    constexpr qsizetype sqliteHeaderSize = 100;

    void checkSqlite(const QByteArray& bytes)
    {
        if (bytes.size() < sqliteHeaderSize
            || !bytes.startsWith(QByteArrayView(sqliteSignature, sizeof sqliteSignature - 1)))
            throw NodeDbFormatError(Kind::NotSqlite);
    }

    QString fileOf(const QString& dir, quint32 nodeNum)
    {
        return AppDatabase::pathOf(dir, AppDatabase::nodeDbName(nodeNum));
    }

    // Deletes a temporary file and its companions, when it can. What is left is deleted before
    // the next use; the failure that led here is the one to report.
    void dropTemporary(const QString& path) noexcept
    {
        try {
            NodeDbs::deleteDbFiles(path);
        } catch (...) {
        }
    }

    struct NodeNames {
        QString longName;
        QString shortName;
    };

    NodeNames readNames(Connection& connection, quint32 nodeNum)
    {
        NodeNames names;
        connection.query(
            u"SELECT \"long_name\", \"short_name\" FROM \"nodes\" WHERE \"num\" = ? LIMIT 1"_s,
            { qint64(nodeNum) }, [&](const ResultRow& row) {
                const SqlValue longName = row.value(0);
                const SqlValue shortName = row.value(1);
                if (longName.type() == SqlValue::Type::Text)
                    names.longName = longName.text();
                if (shortName.type() == SqlValue::Type::Text)
                    names.shortName = shortName.text();
            });
        return names;
    }

    QString displayName(quint32 nodeNum, const NodeNames& names)
    {
        const QString id = proto::nodeIdString(nodeNum);
        if (!names.longName.isEmpty())
            return names.longName + u" ("_s + id + u')';
        if (!names.shortName.isEmpty())
            return names.shortName + u" ("_s + id + u')';
        return id;
    }

    const QString noRadioName = u"Без ноды (только зеркало)"_s;

    // Runs `action` on a temporary database over the node file at `path`, on the calling
    // thread, and closes it whatever happens. Our own file: opening it migrates it. Nothing
    // done here reads settings, so the temporary database keeps its own.
    template <class Action> auto withDb(const QString& path, Action action)
    {
        AppDatabase db({ path, Database::Threading::CallingThread });
        auto result = action(db);
        db.close();
        return result;
    }

    qint64 sizeOnDisk(const QString& path)
    {
        qint64 bytes = 0;
        for (const QString& file : { path, path + u"-wal"_s }) {
            if (PrivateFiles::exists(file))
                bytes += PrivateFiles::size(file);
        }
        return bytes;
    }

    // The entry of a database not in use, from its own file; none when that file is gone.
    std::optional<NodeDbEntry> inactiveEntry(const QString& file, quint32 num)
    {
        if (!PrivateFiles::exists(file))
            return std::nullopt;
        NodeDbEntry entry { .active = false, .bytes = 0, .name = {}, .num = num };
        if (entry.num == 0) {
            entry.name = noRadioName;
        } else {
            const NodeNames names = withDb(file, [num = entry.num](AppDatabase& db) {
                return db.database()
                    .run([num](Connection& connection) { return readNames(connection, num); })
                    .result();
            });
            entry.name = displayName(entry.num, names);
        }
        entry.bytes = sizeOnDisk(file);
        return entry;
    }

    struct Listing {
        QList<NodeDbEntry> entries;
        // Listed databases whose file is gone.
        QSet<quint32> gone;
    };

    Listing listFiles(const QString& dir, const QList<quint32>& order, quint32 activeNum,
        const QString& activeName)
    {
        Listing listing;
        for (const quint32 num : order) {
            const QString file = fileOf(dir, num);
            if (num == activeNum) {
                listing.entries.append(
                    { .active = true, .bytes = sizeOnDisk(file), .name = activeName, .num = num });
            } else if (std::optional<NodeDbEntry> entry = inactiveEntry(file, num)) {
                listing.entries.append(*entry);
            } else {
                listing.gone.insert(num);
            }
        }
        return listing;
    }

    // A compacted copy of the database into the empty file at `target`.
    QFuture<qint64> vacuumInto(Database& db, const QString& target)
    {
        return db.execute(u"VACUUM INTO ?"_s, { target });
    }

    // Puts the checked copy at `temp` in the place of the database at `target`. The old file is
    // replaced by one rename, so that a failure keeps it. Its companions would be taken for
    // part of the new file (an old journal would even be played back into it), so they go
    // first, after the old file has been brought to a clean state, should it have been left
    // with a journal or a write-ahead log to apply.
    void install(const QString& temp, const QString& target)
    {
        const QStringList companions { target + u"-wal"_s, target + u"-shm"_s,
            target + u"-journal"_s };
        bool leftovers = false;
        for (const QString& companion : companions)
            leftovers = leftovers || PrivateFiles::exists(companion);
        if (leftovers && PrivateFiles::exists(target)) {
            try {
                const std::unique_ptr<Connection> old = Connection::open(target);
                old->selectValue(u"SELECT count(*) FROM sqlite_master"_s);
            } catch (const DatabaseError&) {
                // Whatever the old file holds, it is about to be replaced.
            }
        }
        for (const QString& companion : companions) {
            if (PrivateFiles::exists(companion))
                PrivateFiles::remove(companion);
        }
        PrivateFiles::replace(temp, target);
    }

    // Deletes the files of each database in turn, going on after a failure; the first failure
    // is raised at the end. A database held in use keeps its files.
    void deleteEach(NodeDbUse& inUse, const QString& dir, const QList<quint32>& numbers)
    {
        std::exception_ptr first;
        for (const quint32 number : numbers) {
            try {
                inUse.withFilesOf(number, [&] { NodeDbs::deleteDbFiles(fileOf(dir, number)); });
            } catch (...) {
                if (!first)
                    first = std::current_exception();
            }
        }
        if (first)
            std::rethrow_exception(first);
    }

    DatabaseError closedError()
    {
        return DatabaseError(SQLITE_MISUSE, u"the database is closed"_s);
    }

    AppDatabase& require(const QPointer<AppDatabase>& db)
    {
        if (!db)
            throw closedError();
        return *db;
    }

    QCoro::Task<QList<quint32>> readList(AppDatabase& appDb)
    {
        const QFuture<std::optional<QString>> reading = appDb.getSetting(NodeDbs::listKey());
        co_return NodeDbs::parseNodeDbs(co_await reading);
    }

    // The settings an import of application settings leaves as they are: the list of node
    // databases, which describes the files of this machine, and the chats' read marks, which
    // belong with the texts of this machine's node databases (a node database keeps its own,
    // and the application database's are the marks those fall back on).
    bool staysOnThisMachine(const QString& key)
    {
        return key == NodeDbs::listKey() || AppDatabase::isReadKey(key);
    }

    // The settings of an imported application database that are taken over: all but those that
    // stay on this machine. A node database's file holds nothing else in its settings, so it is
    // no file of settings. A file whose table lacks its primary key could repeat a key; the
    // last value counts.
    QList<AppSetting> settingsToImport(const QList<AppSetting>& rows)
    {
        QList<AppSetting> settings;
        QHash<QString, qsizetype> placeOf;
        for (const AppSetting& setting : rows) {
            if (staysOnThisMachine(setting.key()))
                continue;
            if (const auto it = placeOf.constFind(setting.key()); it != placeOf.constEnd()) {
                settings[*it] = setting;
            } else {
                placeOf.insert(setting.key(), settings.size());
                settings.append(setting);
            }
        }
        return settings;
    }

    void replaceAppData(Connection& connection, const QList<AppSetting>& settings,
        const QList<RecentConnection>& recent)
    {
        using S = AppSettingsTable;
        using R = RecentConnectionsTable;
        // By row, so that a row whose key is no text goes too.
        const QList<std::pair<qint64, SqlValue>> rows = connection.select(
            u"SELECT rowid, \"key\" FROM \"app_settings\""_s, {},
            [](const ResultRow& row) { return std::pair(row.value(0).integer(), row.value(1)); });
        for (const auto& [rowId, key] : rows) {
            if (key.type() != SqlValue::Type::Text || !staysOnThisMachine(key.text()))
                connection.execute(u"DELETE FROM \"app_settings\" WHERE rowid = ?"_s, { rowId });
        }
        connection.deleteWhere(R(), SqlExpression::allOf({}));
        for (const AppSetting& setting : settings)
            connection.insert(S(), AppSettingsCompanion::insert(setting.key(), setting.value()));
        for (const RecentConnection& row : recent) {
            connection.upsert(R(),
                RecentConnectionsCompanion::insert(row.kind(), row.address(), row.lastUsed(),
                    { .name = row.name(), .nodeNum = row.nodeNum() }),
                { &R::kind, &R::address });
        }
    }

    // The coroutines of this file hold every future they await in a variable of its own, and
    // keep co_await out of loops: g++ 12 can destroy the temporaries of a co_await expression,
    // and the locals of a loop body left by continue, twice.

    // Carries a coroutine's outcome into a future.
    template <class T> QFuture<T> toFuture(QCoro::Task<T> task)
    {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        [](QCoro::Task<T> task, std::shared_ptr<QPromise<T>> promise) -> QCoro::Task<void> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await task;
                } else {
                    T result = co_await task;
                    promise->addResult(std::move(result));
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        }(std::move(task), promise);
        return future;
    }

    // The user's answer; a future that ends without one (cancelled) is a no.
    QCoro::Task<bool> ask(NodeDbStore::Confirm confirm, quint32 nodeNum)
    {
        if (!confirm)
            co_return false;
        QFuture<bool> answer = confirm(nodeNum);
        // Waited for without reading it, which a cancelled future would not allow.
        const QFuture<void> answered = answer.then(QtFuture::Launch::Sync, [](bool) {});
        co_await answered;
        co_return answer.resultCount() > 0 && answer.result();
    }

} // namespace

struct NodeDbStore::Shared {
    QString dir;
    QPointer<AppDatabase> appDb;
    std::shared_ptr<NodeDbUse> inUse;
    // One thread, so that file work runs in the order given.
    QThreadPool files;
    // Finishes when the operation called last is done.
    QFuture<void> last = QtFuture::makeReadyFuture();

    template <class Work> auto onFiles(Work work) { return runOn(files, std::move(work)); }
    AppDatabase& app() const { return require(appDb); }
};

// An operation's place in line: `previous` finishes when the operation before it is done, and
// the turn passes on when this object goes.
struct NodeDbStore::Turn {
    QFuture<void> previous;
    std::shared_ptr<QPromise<void>> done;

    explicit Turn(Shared& shared)
        : previous(shared.last)
        , done(std::make_shared<QPromise<void>>())
    {
        done->start();
        shared.last = done->future();
    }
    ~Turn() { done->finish(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
};

NodeDbStore::NodeDbStore(QString dir, AppDatabase& appDb, std::shared_ptr<NodeDbUse> inUse)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->dir = std::move(dir);
    m_shared->appDb = &appDb;
    m_shared->inUse = std::move(inUse);
    m_shared->files.setMaxThreadCount(1);
}

NodeDbStore::~NodeDbStore() = default;

const QString& NodeDbStore::dir() const { return m_shared->dir; }

QString NodeDbStore::path(quint32 nodeNum) const { return fileOf(m_shared->dir, nodeNum); }

NodeDbs::ListChange NodeDbStore::insertImportedDb(
    const QList<quint32>& list, quint32 nodeNum, const QSet<quint32>& keepFiles)
{
    QList<quint32> ordered;
    auto add = [&ordered](quint32 number) {
        if (!ordered.contains(number))
            ordered.append(number);
    };
    if (list.contains(nodeNum)) {
        for (const quint32 number : list)
            add(number);
        return { ordered, {} };
    }
    // Second, so that the database opened at the next start stays the one used last.
    if (!list.isEmpty())
        add(list.first());
    add(nodeNum);
    for (const quint32 number : list)
        add(number);
    return NodeDbs::keepAtMostFive(std::move(ordered), keepFiles);
}

// --- list

QFuture<QList<NodeDbEntry>> NodeDbStore::list(quint32 activeNum, AppDatabase& openDb)
{
    return toFuture(listTask(m_shared, activeNum, &openDb));
}

QCoro::Task<QList<NodeDbEntry>> NodeDbStore::listTask(
    std::shared_ptr<Shared> shared, quint32 activeNum, QPointer<AppDatabase> openDb)
{
    const Turn turn(*shared);
    co_await turn.previous;

    const QList<quint32> order = co_await readList(shared->app());
    // The database in use is named through its own connection, the others from their files.
    QString activeName = noRadioName;
    if (activeNum != 0 && order.contains(activeNum)) {
        const QFuture<NodeNames> naming = require(openDb).database().run(
            [activeNum](Connection& connection) { return readNames(connection, activeNum); });
        const NodeNames names = co_await naming;
        activeName = displayName(activeNum, names);
    }
    const QFuture<Listing> listing
        = shared->onFiles([dir = shared->dir, order, activeNum, activeName] {
              return listFiles(dir, order, activeNum, activeName);
          });
    const Listing listed = co_await listing;
    if (!listed.gone.isEmpty()) {
        const QFuture<NodeDbs::ListChange> dropping
            = NodeDbs::updateList(shared->app(), [gone = listed.gone](const QList<quint32>& list) {
                  QList<quint32> kept = list;
                  kept.removeIf([&gone](quint32 number) { return gone.contains(number); });
                  return NodeDbs::ListChange { kept, {} };
              });
        co_await dropping;
    }
    co_return listed.entries;
}

// --- delete

QFuture<void> NodeDbStore::deleteDb(quint32 nodeNum, quint32 activeNum)
{
    if (nodeNum == activeNum || m_shared->inUse->isHeld(nodeNum))
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(NodeDbInUseError()));
    return toFuture(deleteTask(m_shared, nodeNum));
}

QCoro::Task<void> NodeDbStore::deleteTask(std::shared_ptr<Shared> shared, quint32 nodeNum)
{
    const Turn turn(*shared);
    co_await turn.previous;

    const QFuture<void> deleting
        = shared->onFiles([inUse = shared->inUse, nodeNum, file = fileOf(shared->dir, nodeNum)] {
              // Checked again now: the database may have been opened since the call.
              if (!inUse->withFilesOf(nodeNum, [&] { NodeDbs::deleteDbFiles(file); }))
                  throw NodeDbInUseError();
          });
    co_await deleting;
    const QFuture<NodeDbs::ListChange> unlisting
        = NodeDbs::updateList(shared->app(), [nodeNum](const QList<quint32>& list) {
              QList<quint32> kept = list;
              kept.removeAll(nodeNum);
              return NodeDbs::ListChange { kept, {} };
          });
    co_await unlisting;
}

// --- export

QFuture<QByteArray> NodeDbStore::exportDb(quint32 nodeNum, quint32 activeNum, AppDatabase& openDb)
{
    return toFuture(exportTask(m_shared, nodeNum, activeNum, &openDb));
}

QFuture<QByteArray> NodeDbStore::exportApp()
{
    return toFuture(exportTask(m_shared, std::nullopt, 0, nullptr));
}

// Without a node number, the application database is exported.
QCoro::Task<QByteArray> NodeDbStore::exportTask(std::shared_ptr<Shared> shared,
    std::optional<quint32> nodeNum, quint32 activeNum, QPointer<AppDatabase> openDb)
{
    const Turn turn(*shared);
    co_await turn.previous;

    const QString temp = shared->dir + exportTempName;
    QByteArray bytes;
    std::exception_ptr failure;
    try {
        // Made before SQLite writes into it, so that the copy is owner-only from the start.
        const QFuture<void> preparing = shared->onFiles([temp] {
            NodeDbs::deleteDbFiles(temp);
            PrivateFiles::createEmpty(temp);
        });
        co_await preparing;
        QFuture<qint64> copying;
        if (!nodeNum) {
            copying = vacuumInto(shared->app().database(), temp);
        } else if (*nodeNum == activeNum) {
            // The database in use is read through its own connection only.
            copying = vacuumInto(require(openDb).database(), temp);
        } else {
            copying = shared->onFiles([file = fileOf(shared->dir, *nodeNum), temp] {
                // Opening a missing file would make an empty database to export.
                if (!PrivateFiles::exists(file))
                    throw FileError(u"Файл базы ноды не найден"_s);
                return withDb(file,
                    [&](AppDatabase& db) { return vacuumInto(db.database(), temp).result(); });
            });
        }
        co_await copying;
        const QFuture<QByteArray> reading
            = shared->onFiles([temp] { return PrivateFiles::read(temp); });
        bytes = co_await reading;
    } catch (...) {
        failure = std::current_exception();
    }
    const QFuture<void> cleaning = shared->onFiles([temp] { dropTemporary(temp); });
    co_await cleaning;
    if (failure)
        std::rethrow_exception(failure);
    co_return bytes;
}

// --- import

QFuture<std::optional<quint32>> NodeDbStore::importDb(
    QByteArray bytes, quint32 activeNum, Confirm confirm, QSet<quint32> keepFiles)
{
    return toFuture(importTask(m_shared, ImportSource { std::move(bytes), std::nullopt }, activeNum,
        std::move(confirm), std::move(keepFiles)));
}

QFuture<std::optional<quint32>> NodeDbStore::importDb(
    const QString& path, quint32 activeNum, Confirm confirm, QSet<quint32> keepFiles)
{
    return toFuture(importTask(
        m_shared, ImportSource { {}, path }, activeNum, std::move(confirm), std::move(keepFiles)));
}

void NodeDbStore::fillTemporary(const ImportSource& source, const QString& temp)
{
    if (!source.path) {
        PrivateFiles::write(temp, source.bytes);
        return;
    }
    // Only the head is read before the check: a large file of another kind is never copied.
    checkSqlite(PrivateFiles::readHead(*source.path, sqliteHeaderSize));
    PrivateFiles::copyIn(*source.path, temp);
}

QCoro::Task<std::optional<quint32>> NodeDbStore::importTask(std::shared_ptr<Shared> shared,
    ImportSource source, quint32 activeNum, Confirm confirm, QSet<quint32> keepFiles)
{
    keepFiles.insert(activeNum);
    const Turn turn(*shared);
    co_await turn.previous;

    // Before any file is touched (a file's head is checked on the store's thread).
    if (!source.path)
        checkSqlite(source.bytes);
    const QString dir = shared->dir;
    const QString temp = dir + importTempName;
    std::optional<quint32> installed;
    std::exception_ptr failure;
    try {
        const QFuture<quint32> checking = shared->onFiles([temp, source = std::move(source)] {
            NodeDbs::deleteDbFiles(temp);
            fillTemporary(source, temp);
            return ImportedDb::nodeNum(temp);
        });
        const quint32 num = co_await checking;
        // A database still closing is no reason to refuse: it is closed before its file goes.
        if (num == activeNum || shared->inUse->isOpen(num))
            throw NodeDbFormatError(Kind::ActiveNode);
        const QString target = fileOf(dir, num);
        const QList<quint32> order = co_await readList(shared->app());
        const QFuture<bool> looking
            = shared->onFiles([target] { return PrivateFiles::exists(target); });
        const bool present = co_await looking;
        bool replace = true;
        if (order.contains(num) || present) {
            const QCoro::Task<bool> asking = ask(confirm, num);
            replace = co_await asking;
        }
        if (replace) {
            // A replaced database of that node still in its close window is closed first: its
            // connection would write to the file and delete the new file's log by name when it
            // closes.
            const QFuture<void> closing = shared->inUse->closeEarly(num);
            co_await closing;
            // Checked again now: the node may have connected while the user was asked.
            const QFuture<void> installing
                = shared->onFiles([inUse = shared->inUse, num, temp, target] {
                      if (!inUse->withFilesOf(num, [&] { install(temp, target); }))
                          throw NodeDbFormatError(Kind::ActiveNode);
                  });
            co_await installing;
            // The list is read again: it may have changed while the user was asked.
            const QFuture<NodeDbs::ListChange> listing
                = NodeDbs::updateList(shared->app(), [num, keepFiles](const QList<quint32>& list) {
                      return insertImportedDb(list, num, keepFiles);
                  });
            const NodeDbs::ListChange change = co_await listing;
            installed = num;
            if (!change.evicted.isEmpty()) {
                const QFuture<void> evicting
                    = shared->onFiles([inUse = shared->inUse, dir, evicted = change.evicted] {
                          deleteEach(*inUse, dir, evicted);
                      });
                co_await evicting;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    const QFuture<void> cleaning = shared->onFiles([temp] { dropTemporary(temp); });
    co_await cleaning;
    if (failure)
        std::rethrow_exception(failure);
    co_return installed;
}

QFuture<int> NodeDbStore::importApp(QByteArray bytes)
{
    return toFuture(importAppTask(m_shared, ImportSource { std::move(bytes), std::nullopt }));
}

QFuture<int> NodeDbStore::importApp(const QString& path)
{
    return toFuture(importAppTask(m_shared, ImportSource { {}, path }));
}

QCoro::Task<int> NodeDbStore::importAppTask(std::shared_ptr<Shared> shared, ImportSource source)
{
    const Turn turn(*shared);
    co_await turn.previous;

    if (!source.path)
        checkSqlite(source.bytes);
    const QString temp = shared->dir + importTempName;
    int imported = 0;
    std::exception_ptr failure;
    try {
        const QFuture<ImportedDb::AppData> reading
            = shared->onFiles([temp, source = std::move(source)] {
                  NodeDbs::deleteDbFiles(temp);
                  fillTemporary(source, temp);
                  return ImportedDb::appData(temp);
              });
        const ImportedDb::AppData data = co_await reading;
        const QList<AppSetting> settings = settingsToImport(data.settings);
        if (settings.isEmpty() && data.recentConnections.isEmpty())
            throw NodeDbFormatError(Kind::NoAppSettings);
        const QFuture<void> replacing = shared->app().database().transaction(
            [settings, recent = data.recentConnections](
                Connection& connection) { replaceAppData(connection, settings, recent); });
        co_await replacing;
        imported = int(settings.size());
    } catch (...) {
        failure = std::current_exception();
    }
    const QFuture<void> cleaning = shared->onFiles([temp] { dropTemporary(temp); });
    co_await cleaning;
    if (failure)
        std::rethrow_exception(failure);
    co_return imported;
}

} // namespace korvane
