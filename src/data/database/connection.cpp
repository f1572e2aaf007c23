#include "data/database/connection.h"

#include "data/database/database_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Statements kept prepared; beyond this the idle ones are dropped (queries built from varying
    // filters would otherwise grow the cache without bound).
    constexpr int statementCacheLimit = 256;

    struct TableSets {
        QSet<QString> writes; // tables whose rows the statement inserts, updates or deletes
        QSet<QString> definitions; // tables it creates, drops or alters
    };

    // The values bound to one statement: a plain list, or the values of given columns followed
    // by those of a conflict branch's columns that are not expressions (its expressions bind
    // nothing when the statement is kept).
    struct Parameters {
        const QList<SqlValue>* list = nullptr;
        const ColumnWrites* writes = nullptr;
        const ColumnWrites* branch = nullptr;

        Parameters(const QList<SqlValue>& values)
            : list(&values)
        {
        }
        explicit Parameters(
            const ColumnWrites& columns, const ColumnWrites* branchColumns = nullptr)
            : writes(&columns)
            , branch(branchColumns)
        {
        }
        qsizetype count() const
        {
            if (list)
                return list->size();
            qsizetype values = writes->size();
            if (branch) {
                for (const ColumnWrite& write : *branch)
                    values += write.expression ? 0 : 1;
            }
            return values;
        }
        // Calls `f` with each value in order.
        template <class F> void forEach(F&& f) const
        {
            if (list) {
                for (const SqlValue& value : *list)
                    f(value);
                return;
            }
            for (const ColumnWrite& write : *writes)
                f(write.value);
            if (!branch)
                return;
            for (const ColumnWrite& write : *branch) {
                if (!write.expression)
                    f(write.value);
            }
        }
    };

    struct CachedStatement {
        sqlite3_stmt* handle = nullptr;
        TableSets tables;
        QStringList columnNames;
        // SQLite's count of automatic re-preparations when `columnNames` were read: a schema
        // change re-prepares the statement, and "SELECT *" may then yield other columns.
        int reprepared = 0;
        bool busy = false;
        // The pending generation in which this statement's written tables were last added: a
        // statement repeated within one transaction adds them once.
        quint64 addedIn = 0;
    };

    DatabaseError sqliteError(sqlite3* db, int rc)
    {
        const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        int code = db ? sqlite3_extended_errcode(db) : rc;
        // The connection's last error may belong to another call when `rc` came from elsewhere.
        if ((code & 0xff) != (rc & 0xff)) {
            code = rc;
            message = sqlite3_errstr(rc);
        }
        return DatabaseError(code, QString::fromUtf8(message));
    }

    void addTable(QSet<QString>& set, const char* name)
    {
        if (!name)
            return;
        // SQLite's own tables (sqlite_master, sqlite_sequence, ...) are bookkeeping, not data.
        if (qstrnicmp(name, "sqlite_", 7) == 0)
            return;
        set.insert(QString::fromUtf8(name));
    }

    // Creates the folder (0700) when missing and the file (0600) when missing, and takes group and
    // other permissions away from an existing file. Failures are left for SQLite to report.
    void prepareFile(const QString& path)
    {
        const QFileInfo info(path);
        const QString folder = info.absolutePath();
        if (!QFileInfo::exists(folder)) {
            QDir().mkpath(QFileInfo(folder).absolutePath());
            if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
                return;
        }
        const int fd
            = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        struct stat status { };
        if (::fstat(fd, &status) == 0 && (status.st_mode & 077) != 0)
            ::fchmod(fd, status.st_mode & 0700);
        ::close(fd);
    }

} // namespace

struct Connection::Private {
    sqlite3* db = nullptr;
    QString path;
    QHash<QString, CachedStatement*> statements;
    // Plain inserts by table and set of given columns (bit n: column n): the statement text
    // depends on nothing else, so it is neither rebuilt nor hashed for each row.
    QHash<std::pair<const TableInfo*, quint64>, CachedStatement*> inserts;
    // Plain upserts likewise, by table, given columns, conflict target and the columns the
    // conflict branch sets (all bits set: the given ones from the proposed row). The conflict
    // branch may also set columns to expressions that bind nothing: those are kept by their form.
    struct UpsertKey {
        const TableInfo* table = nullptr;
        quint64 writes = 0;
        quint64 target = 0;
        quint64 update = 0;
        bool rowId = true;
        std::vector<SqlExpression> expressions;
        bool operator==(const UpsertKey& other) const
        {
            return table == other.table && writes == other.writes && target == other.target
                && update == other.update && rowId == other.rowId
                && std::equal(expressions.cbegin(), expressions.cend(), other.expressions.cbegin(),
                    other.expressions.cend(),
                    [](const SqlExpression& a, const SqlExpression& b) { return a.sameForm(b); });
        }
    };
    struct UpsertKeyHash {
        std::size_t operator()(const UpsertKey& key) const
        {
            std::size_t hash
                = qHashMulti(0, quintptr(key.table), key.writes, key.target, key.update, key.rowId);
            for (const SqlExpression& expression : key.expressions)
                hash = qHashMulti(hash, expression.formHash());
            return hash;
        }
    };
    std::unordered_map<UpsertKey, CachedStatement*, UpsertKeyHash> upserts;

    TableSets* collecting = nullptr; // set while a statement is being prepared
    QSet<QString> pending; // tables written by the open transaction
    quint64 generation = 1; // changes whenever `pending` loses tables
    QList<QSet<QString>> savepoints; // `pending` as it was when each savepoint began
    bool commitSeen = false;
    int depth = 0;
    // Set when SQLite ended the open transaction by itself (disk full, I/O error, an OR ROLLBACK
    // conflict): the error it reported. Until the outermost level has unwound, every statement,
    // begin and commit fails with it, so nothing the body does afterwards runs outside the
    // transaction it believes it is in.
    std::optional<DatabaseError> aborted;
    std::function<void(const QSet<QString>&)> observer;
    // The device and inode of the file opened, when it is a file.
    std::optional<std::pair<dev_t, ino_t>> fileId;

    ~Private()
    {
        for (CachedStatement* statement : std::as_const(statements)) {
            sqlite3_finalize(statement->handle);
            delete statement;
        }
        if (!db)
            return;
        // The last connection to a file deletes its "-wal" and "-shm" by name when it closes.
        // When another file has taken the path meanwhile (an import replaced it), those names
        // are the new file's: keeping them is the only safe choice.
        if (fileId && currentFileId(path) != fileId) {
            int persist = 1;
            sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        }
        sqlite3_close_v2(db);
    }

    static std::optional<std::pair<dev_t, ino_t>> currentFileId(const QString& file)
    {
        struct stat status { };
        if (::stat(QFile::encodeName(file).constData(), &status) != 0)
            return std::nullopt;
        return std::pair { status.st_dev, status.st_ino };
    }

    static int authorize(
        void* context, int action, const char* first, const char* second, const char*, const char*)
    {
        auto* self = static_cast<Private*>(context);
        if (!self->collecting)
            return SQLITE_OK;
        switch (action) {
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            addTable(self->collecting->writes, first);
            break;
        case SQLITE_CREATE_TABLE:
        case SQLITE_CREATE_TEMP_TABLE:
        case SQLITE_DROP_TABLE:
        case SQLITE_DROP_TEMP_TABLE:
            addTable(self->collecting->definitions, first);
            break;
        case SQLITE_ALTER_TABLE:
            addTable(self->collecting->definitions, second);
            break;
        default:
            break;
        }
        return SQLITE_OK;
    }

    static int onCommit(void* context)
    {
        static_cast<Private*>(context)->commitSeen = true;
        return 0;
    }

    static void onRollback(void* context)
    {
        auto* self = static_cast<Private*>(context);
        self->pending.clear();
        ++self->generation;
        self->savepoints.clear();
        self->commitSeen = false;
    }

    CachedStatement* prepare(const QString& sql)
    {
        const QByteArray text = sql.toUtf8();
        TableSets tables;
        collecting = &tables;
        sqlite3_stmt* handle = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v3(
            db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &handle, &tail);
        collecting = nullptr;
        if (rc != SQLITE_OK)
            throw sqliteError(db, rc);
        if (!handle)
            throw DatabaseError(SQLITE_MISUSE, u"empty statement"_s);
        if (tail && !QByteArray(tail).trimmed().isEmpty()) {
            sqlite3_finalize(handle);
            throw DatabaseError(SQLITE_MISUSE, u"more than one statement in: "_s + sql);
        }
        auto* statement = new CachedStatement { handle, std::move(tables), {}, 0, false };
        readColumnNames(statement);
        return statement;
    }

    static void readColumnNames(CachedStatement* statement)
    {
        sqlite3_stmt* handle = statement->handle;
        statement->reprepared = sqlite3_stmt_status(handle, SQLITE_STMTSTATUS_REPREPARE, 0);
        const int columns = sqlite3_column_count(handle);
        statement->columnNames.clear();
        statement->columnNames.reserve(columns);
        for (int i = 0; i < columns; ++i)
            statement->columnNames.append(QString::fromUtf8(sqlite3_column_name(handle, i)));
    }

    void trimCache()
    {
        if (statements.size() < statementCacheLimit)
            return;
        for (auto it = statements.begin(); it != statements.end();) {
            if ((*it)->busy) {
                ++it;
                continue;
            }
            sqlite3_finalize((*it)->handle);
            delete *it;
            it = statements.erase(it);
        }
        inserts.clear();
        upserts.clear();
    }

    // A statement for `sql`, marked busy: the cached one, or a private one while the cached one
    // is in use further up the stack (a query run from inside another query's row callback).
    std::pair<CachedStatement*, bool> acquire(const QString& sql)
    {
        const auto it = statements.constFind(sql);
        if (it != statements.constEnd()) {
            if (!(*it)->busy) {
                (*it)->busy = true;
                return { *it, false };
            }
            CachedStatement* own = prepare(sql);
            own->busy = true;
            return { own, true };
        }
        trimCache();
        CachedStatement* statement = prepare(sql);
        statement->busy = true;
        statements.insert(sql, statement);
        return { statement, false };
    }

    // Binds the parameters without copying them: texts are converted into `texts`, which the
    // caller keeps until the statement has run, and the bindings are cleared before it ends.
    void bind(
        sqlite3_stmt* handle, const Parameters& parameters, QVarLengthArray<QByteArray, 8>& texts)
    {
        const int expected = sqlite3_bind_parameter_count(handle);
        if (expected != parameters.count()) {
            throw DatabaseError(SQLITE_RANGE,
                u"statement takes %1 parameters, %2 given"_s.arg(expected).arg(parameters.count()));
        }
        int i = 0;
        parameters.forEach([&](const SqlValue& value) {
            int rc = SQLITE_OK;
            switch (value.type()) {
            case SqlValue::Type::Null:
                rc = sqlite3_bind_null(handle, i + 1);
                break;
            case SqlValue::Type::Integer:
                rc = sqlite3_bind_int64(handle, i + 1, value.integer());
                break;
            case SqlValue::Type::Real:
                rc = sqlite3_bind_double(handle, i + 1, value.real());
                break;
            case SqlValue::Type::Text: {
                texts.append(value.text().toUtf8());
                const QByteArray& utf8 = texts.last();
                // A null data pointer would bind NULL; an empty text must stay an empty text.
                rc = sqlite3_bind_text(handle, i + 1, utf8.isNull() ? "" : utf8.constData(),
                    int(utf8.size()), SQLITE_STATIC);
                break;
            }
            case SqlValue::Type::Blob:
                // Likewise an empty byte array is a zero-length BLOB, never NULL.
                rc = value.blob().isEmpty()
                    ? sqlite3_bind_zeroblob(handle, i + 1, 0)
                    : sqlite3_bind_blob(handle, i + 1, value.blob().constData(),
                        int(value.blob().size()), SQLITE_STATIC);
                break;
            }
            if (rc != SQLITE_OK)
                throw sqliteError(db, rc);
            ++i;
        });
    }

    bool anyStatementRunning() const
    {
        for (sqlite3_stmt* statement = sqlite3_next_stmt(db, nullptr); statement;
             statement = sqlite3_next_stmt(db, statement)) {
            if (sqlite3_stmt_busy(statement))
                return true;
        }
        return false;
    }

    // Once a statement has finished: when no transaction is open any more, the one that just
    // ended is announced if it committed.
    void afterStatement()
    {
        if (!sqlite3_get_autocommit(db))
            return;
        // An aborted transaction ends when its levels unwind, not here.
        if (aborted)
            return;
        // A write made while a query is still running (from its row callback) commits only when
        // that query ends; its tables wait for that.
        if (!commitSeen && !pending.isEmpty() && anyStatementRunning())
            return;
        depth = 0;
        savepoints.clear();
        const QSet<QString> tables = std::exchange(pending, {});
        ++generation;
        const bool committed = std::exchange(commitSeen, false);
        if (committed && !tables.isEmpty() && observer)
            observer(tables);
    }

    qint64 run(const QString& sql, const Parameters& parameters,
        const std::function<void(const ResultRow&)>* onRow)
    {
        auto [statement, owned] = acquire(sql);
        return run(statement, owned, parameters, onRow);
    }

    // Runs a statement marked busy by acquire(); `owned` ones are finalized afterwards.
    qint64 run(CachedStatement* statement, bool owned, const Parameters& parameters,
        const std::function<void(const ResultRow&)>* onRow)
    {
        QVarLengthArray<QByteArray, 8> texts;
        sqlite3_stmt* handle = statement->handle;
        auto release = [&] {
            sqlite3_reset(handle);
            sqlite3_clear_bindings(handle);
            statement->busy = false;
            if (owned) {
                sqlite3_finalize(handle);
                delete statement;
            }
        };
        qint64 changed = 0;
        try {
            if (aborted)
                throw *aborted;
            bind(handle, parameters, texts);
            const sqlite3_int64 before = sqlite3_total_changes64(db);
            int rc = sqlite3_step(handle);
            // The first step re-prepares the statement when the schema changed since it last ran.
            if (sqlite3_stmt_status(handle, SQLITE_STMTSTATUS_REPREPARE, 0)
                != statement->reprepared)
                readColumnNames(statement);
            for (; rc == SQLITE_ROW; rc = sqlite3_step(handle)) {
                if (onRow && *onRow)
                    (*onRow)(ResultRow(handle, &statement->columnNames));
            }
            if (rc != SQLITE_DONE) {
                const DatabaseError error = sqliteError(db, rc);
                if (depth > 0 && !aborted && sqlite3_get_autocommit(db))
                    aborted = error;
                throw error;
            }
            changed = sqlite3_total_changes64(db) - before;
            if (changed > 0 && statement->addedIn != generation) {
                pending.unite(statement->tables.writes);
                statement->addedIn = generation;
            }
            pending.unite(statement->tables.definitions);
        } catch (...) {
            release();
            afterStatement();
            throw;
        }
        release();
        afterStatement();
        return changed;
    }

    QString columnList(const ColumnWrites& writes) const
    {
        QString text;
        for (int i = 0; i < writes.size(); ++i) {
            if (i > 0)
                text += u", "_s;
            text += quoteIdentifier(writes[i].column->sqlName());
        }
        return text;
    }

    QString valueList(const ColumnWrites& writes, QList<SqlValue>& parameters) const
    {
        QString text;
        for (int i = 0; i < writes.size(); ++i) {
            if (i > 0)
                text += u", "_s;
            if (writes[i].expression) {
                text += writes[i].expression->render(parameters);
            } else {
                text += u'?';
                parameters.append(writes[i].value);
            }
        }
        return text;
    }

    QString assignments(const ColumnWrites& writes, QList<SqlValue>& parameters) const
    {
        QString text;
        for (int i = 0; i < writes.size(); ++i) {
            if (i > 0)
                text += u", "_s;
            text += quoteIdentifier(writes[i].column->sqlName()) + u" = "_s;
            if (writes[i].expression) {
                text += writes[i].expression->render(parameters);
            } else {
                text += u'?';
                parameters.append(writes[i].value);
            }
        }
        return text;
    }

    QString insertText(
        const TableInfo& table, const ColumnWrites& writes, QList<SqlValue>& parameters) const
    {
        if (writes.isEmpty())
            return u"INSERT INTO "_s + quoteIdentifier(table.name()) + u" DEFAULT VALUES"_s;
        return u"INSERT INTO "_s + quoteIdentifier(table.name()) + u" ("_s + columnList(writes)
            + u") VALUES ("_s + valueList(writes, parameters) + u')';
    }
};

Connection::Connection()
    : d(std::make_unique<Private>())
{
}

Connection::~Connection() = default;

std::unique_ptr<Connection> Connection::open(const QString& path)
{
    // SQLite's memory statistics take a process-wide lock on every allocation; nothing here
    // reads them. This must happen before SQLite initialises, so it is tried once, first.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    Q_UNUSED(configured);
    // ":memory:" is a private in-memory database and an empty path a private temporary file;
    // neither has a file of ours to prepare.
    const bool inMemory = path == u":memory:"_s;
    if (!inMemory && !path.isEmpty())
        prepareFile(path);
    sqlite3* db = nullptr;
    const int flags
        = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    const int rc = sqlite3_open_v2(
        inMemory ? ":memory:" : QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const DatabaseError error = sqliteError(db, rc);
        sqlite3_close_v2(db);
        throw error;
    }
    std::unique_ptr<Connection> connection(new Connection());
    Private* d = connection->d.get();
    d->db = db;
    d->path = path;
    if (!inMemory && !path.isEmpty())
        d->fileId = Private::currentFileId(path);
    sqlite3_extended_result_codes(db, 1);
    // Two connections to one file are normal here: a replaced node database stays open while
    // its successor on the same file starts, and its closing checkpoint locks the file for a
    // moment. Without a wait a statement meeting that lock fails at once with "database is
    // locked"; the wait runs on the database's own thread.
    sqlite3_busy_timeout(db, int(busyTimeout.count()));
    sqlite3_set_authorizer(db, &Private::authorize, d);
    sqlite3_commit_hook(db, &Private::onCommit, d);
    sqlite3_rollback_hook(db, &Private::onRollback, d);
    return connection;
}

const QString& Connection::path() const { return d->path; }

void Connection::treatAsUntrusted()
{
    const std::pair<int, int> settings[] = {
        { SQLITE_DBCONFIG_DEFENSIVE, 1 },
        { SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0 },
        { SQLITE_DBCONFIG_ENABLE_TRIGGER, 0 },
        { SQLITE_DBCONFIG_ENABLE_VIEW, 0 },
    };
    for (const auto& [option, value] : settings) {
        int applied = -1;
        const int rc = sqlite3_db_config(d->db, option, value, &applied);
        if (rc != SQLITE_OK)
            throw sqliteError(d->db, rc);
        if (applied != value)
            throw DatabaseError(SQLITE_MISUSE, u"SQLite refused a safety setting"_s);
    }
    execute(u"PRAGMA cell_size_check = ON"_s);
}

qint64 Connection::execute(const QString& sql, const QList<SqlValue>& parameters)
{
    return d->run(sql, parameters, nullptr);
}

void Connection::query(const QString& sql, const QList<SqlValue>& parameters,
    const std::function<void(const ResultRow&)>& onRow)
{
    d->run(sql, parameters, &onRow);
}

std::optional<SqlValue> Connection::selectValue(
    const QString& sql, const QList<SqlValue>& parameters)
{
    std::optional<SqlValue> result;
    query(sql, parameters, [&](const ResultRow& row) {
        if (!result)
            result = row.columnCount() > 0 ? row.value(0) : SqlValue();
    });
    return result;
}

qint64 Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(d->db); }

void Connection::beginTransaction()
{
    if (d->aborted)
        throw *d->aborted;
    if (d->depth == 0) {
        execute(u"BEGIN"_s);
    } else {
        d->savepoints.append(d->pending);
        execute(u"SAVEPOINT sp%1"_s.arg(d->depth));
    }
    ++d->depth;
}

void Connection::commitTransaction()
{
    if (d->aborted)
        throw *d->aborted;
    if (d->depth > 1) {
        execute(u"RELEASE sp%1"_s.arg(d->depth - 1));
        if (!d->savepoints.isEmpty())
            d->savepoints.removeLast();
        --d->depth;
        return;
    }
    execute(u"COMMIT"_s);
    d->depth = 0;
}

void Connection::rollbackTransaction()
{
    if (d->aborted) {
        // SQLite has rolled everything back already; each level only unwinds, and the outermost
        // one leaves the connection ready for the next transaction.
        if (--d->depth > 0)
            return;
        d->depth = 0;
        d->aborted.reset();
        d->savepoints.clear();
        d->pending.clear();
        ++d->generation;
        d->commitSeen = false;
        return;
    }
    if (sqlite3_get_autocommit(d->db)) {
        // SQLite has already rolled the whole transaction back (after an I/O error, say).
        d->depth = 0;
        return;
    }
    try {
        if (d->depth > 1) {
            const QString name = u"sp%1"_s.arg(d->depth - 1);
            execute(u"ROLLBACK TO "_s + name);
            execute(u"RELEASE "_s + name);
            if (!d->savepoints.isEmpty()) {
                d->pending = d->savepoints.takeLast();
                ++d->generation;
            }
            --d->depth;
        } else {
            execute(u"ROLLBACK"_s);
            d->depth = 0;
        }
    } catch (const DatabaseError&) {
        // The error that led here is the one worth reporting; if even the rollback failed, the
        // connection is left to SQLite's own recovery.
    }
}

int Connection::transactionDepth() const { return d->depth; }

bool Connection::transactionLost() const { return d->aborted.has_value(); }

void Connection::markChanged(const QString& table)
{
    if (d->aborted)
        return; // nothing of an aborted transaction is announced
    if (!sqlite3_get_autocommit(d->db)) {
        d->pending.insert(table);
        return;
    }
    if (d->observer)
        d->observer(QSet<QString> { table });
}

void Connection::setChangeObserver(std::function<void(const QSet<QString>&)> observer)
{
    d->observer = std::move(observer);
}

qint64 Connection::insertColumns(const TableInfo& table, const ColumnWrites& writes)
{
    QList<SqlValue> parameters;
    bool plain = true;
    quint64 mask = 0;
    for (const ColumnWrite& write : writes) {
        plain = plain && !write.expression;
        mask |= quint64(1) << write.position;
    }
    if (plain) {
        const auto key = std::pair(&table, mask);
        CachedStatement* statement = d->inserts.value(key);
        bool owned = false;
        if (statement && !statement->busy) {
            statement->busy = true;
        } else {
            std::tie(statement, owned) = d->acquire(d->insertText(table, writes, parameters));
            if (!owned)
                d->inserts.insert(key, statement);
        }
        d->run(statement, owned, Parameters(writes), nullptr);
    } else {
        d->run(d->insertText(table, writes, parameters), parameters, nullptr);
    }
    return lastInsertRowId();
}

qint64 Connection::upsertColumns(const TableInfo& table, const ColumnWrites& writes,
    const QList<const ColumnInfo*>& target, const ColumnWrites* update, bool rowId, bool overriding)
{
    // Overriding with nothing is the plain form.
    if (overriding && update && update->isEmpty())
        update = nullptr;
    overriding = overriding && update;
    // Values, and in the conflict branch expressions that bind nothing: the statement depends
    // on the columns and those expressions' forms alone and is kept by them.
    using Expressions = std::vector<SqlExpression>;
    const auto mask
        = [](const ColumnWrites& columns, Expressions* expressions) -> std::optional<quint64> {
        quint64 bits = 0;
        for (const ColumnWrite& write : columns) {
            if (write.position >= 63)
                return std::nullopt;
            if (write.expression) {
                if (!expressions || !write.expression->bindsNothing())
                    return std::nullopt;
                expressions->push_back(*write.expression);
            }
            bits |= quint64(1) << write.position;
        }
        return bits;
    };
    std::optional<Private::UpsertKey> key;
    if (const std::optional<quint64> given = mask(writes, nullptr)) {
        Expressions expressions;
        std::optional<quint64> set
            = update ? mask(*update, &expressions) : std::optional(~quint64(0));
        // The complement of the overridden columns: never a mask of columns (bit 63 is set), and
        // all bits, the plain form, only when nothing is overridden.
        if (set && overriding)
            set = ~*set;
        quint64 targetBits = 0;
        for (const ColumnInfo* column : target) {
            const int position = int(table.columns().indexOf(column));
            targetBits |= position >= 0 && position < 63 ? quint64(1) << position : 0;
        }
        if (set) {
            key = Private::UpsertKey { &table, *given, targetBits, *set, rowId,
                std::move(expressions) };
        }
    }
    std::optional<SqlValue> returned;
    const std::function<void(const ResultRow&)> onRow = [&](const ResultRow& row) {
        if (!returned)
            returned = row.columnCount() > 0 ? row.value(0) : SqlValue();
    };
    const auto result = [&] {
        return returned && returned->type() == SqlValue::Type::Integer ? returned->integer() : 0;
    };

    QList<SqlValue> parameters;
    if (key) {
        const auto cached = d->upserts.find(*key);
        if (cached != d->upserts.end() && !cached->second->busy) {
            CachedStatement* statement = cached->second;
            statement->busy = true;
            d->run(statement, false, Parameters(writes, update), rowId ? &onRow : nullptr);
            return result();
        }
    }

    QString sql = d->insertText(table, writes, parameters) + u" ON CONFLICT ("_s;
    for (int i = 0; i < target.size(); ++i) {
        if (i > 0)
            sql += u", "_s;
        sql += quoteIdentifier(target[i]->sqlName());
    }
    sql += u") DO "_s;
    if (update && !overriding) {
        sql += update->isEmpty() ? u"NOTHING"_s
                                 : u"UPDATE SET "_s + d->assignments(*update, parameters);
    } else if (writes.isEmpty() && !overriding) {
        sql += u"NOTHING"_s;
    } else {
        // The given columns from the proposed row, but those the overrides set. The conflict
        // target's columns hold what the stored row holds already (the tables compare keys
        // bytewise), and setting a rowid column would make SQLite move the row: delete it and
        // insert it again instead of rewriting it in place. They are set only when nothing else
        // is, as the branch needs an assignment and RETURNING must still see the stored row.
        QStringList sets;
        QStringList keys;
        for (const ColumnWrite& write : writes) {
            const bool overridden = overriding
                && std::any_of(update->cbegin(), update->cend(),
                    [&](const ColumnWrite& other) { return other.column == write.column; });
            if (overridden)
                continue;
            const QString name = quoteIdentifier(write.column->sqlName());
            (target.contains(write.column) ? keys : sets)
                .append(name + u" = \"excluded\"."_s + name);
        }
        if (overriding)
            sets.append(d->assignments(*update, parameters));
        if (sets.isEmpty())
            sets = keys;
        sql += u"UPDATE SET "_s + sets.join(u", "_s);
    }
    // The id of the row written, inserted or updated; SQLite's last insert id would still name
    // an older insert when the conflict branch updated a row.
    if (rowId)
        sql += u" RETURNING rowid"_s;
    auto [prepared, owned] = d->acquire(sql);
    if (key && !owned)
        d->upserts.emplace(*key, prepared);
    d->run(prepared, owned, parameters, rowId ? &onRow : nullptr);
    return result();
}

qint64 Connection::updateColumns(
    const TableInfo& table, const ColumnWrites& writes, const SqlExpression& where)
{
    if (writes.isEmpty())
        return 0;
    QList<SqlValue> parameters;
    QString sql = u"UPDATE "_s + quoteIdentifier(table.name()) + u" SET "_s
        + d->assignments(writes, parameters);
    sql += u" WHERE "_s + where.render(parameters);
    return d->run(sql, parameters, nullptr);
}

qint64 Connection::deleteRows(const TableInfo& table, const SqlExpression& where)
{
    QList<SqlValue> parameters;
    const QString sql = u"DELETE FROM "_s + quoteIdentifier(table.name()) + u" WHERE "_s
        + where.render(parameters);
    return d->run(sql, parameters, nullptr);
}

} // namespace korvane
