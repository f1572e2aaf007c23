#pragma once

#include "data/database/batch.h"
#include "data/database/connection.h"
#include "korvane_app_export.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace korvane {

// One SQLite database file and the thread its statements run on. A database opened by file name
// runs SQLite on a background thread of its own (OwnThread); a temporary database can run it on
// the calling thread instead (CallingThread). The connection opens lazily, at the first job, and
// `Options::onOpen` runs on it before any job (the place for migrations). Jobs run one at a time
// in the order submitted; each call returns a QFuture that carries the result or the error
// (DatabaseError and its subclasses), and callers continue with `whenFinished(future, context,
// ...)` or co_await it. A job submitted from inside a running job of the same database runs at
// once, inside it.
//
// tablesChanged() names, once per committed transaction (or single statement), every table that
// the write changed through this database; rolled-back writes announce nothing. It is queued to
// the thread that owns this object at the commit, so it arrives there before any continuation
// that the write's own future queues to the same thread.
class KORVANE_APP_EXPORT Database : public QObject {
    Q_OBJECT

public:
    enum class Threading { OwnThread, CallingThread };

    struct Options {
        // The database file; ":memory:" for a private in-memory database.
        QString path;
        Threading threading = Threading::OwnThread;
        // Runs on the connection right after it opens, before any job; when it throws, the
        // connection is dropped, the job that caused the opening fails, and the next job tries
        // again. Its writes announce no change.
        std::function<void(Connection&)> onOpen;
    };

    explicit Database(Options options, QObject* parent = nullptr);
    // Waits for the jobs already submitted, then closes the connection and ends the thread.
    ~Database() override;

    const QString& path() const;
    Threading threading() const;
    bool isClosed() const;

    // Runs `job(connection)` on the database's thread; the future carries its result.
    template <class F> auto run(F job) -> QFuture<std::invoke_result_t<F&, Connection&>>
    {
        using R = std::invoke_result_t<F&, Connection&>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        auto shared = std::make_shared<F>(std::move(job));
        submit([promise, shared](Connection* connection, std::exception_ptr failure) {
            try {
                if (failure)
                    std::rethrow_exception(failure);
                if constexpr (std::is_void_v<R>)
                    (*shared)(*connection);
                else
                    promise->addResult((*shared)(*connection));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    // Runs `body(connection)` in one transaction: committed when it returns, rolled back when
    // it throws.
    template <class F> auto transaction(F body) -> QFuture<std::invoke_result_t<F&, Connection&>>
    {
        return run([body = std::move(body)](Connection& connection) mutable {
            return connection.transaction([&] { return body(connection); });
        });
    }

    // Runs the batch's writes in one transaction.
    QFuture<void> batch(Batch batch);

    // Runs one statement; the future carries the number of rows it changed.
    QFuture<qint64> execute(QString sql, QList<SqlValue> parameters = {});

    // Runs one query; the future carries `read` of each row.
    template <class Read>
    auto select(QString sql, QList<SqlValue> parameters, Read read)
        -> QFuture<QList<std::invoke_result_t<Read&, const ResultRow&>>>
    {
        return run([sql = std::move(sql), parameters = std::move(parameters),
                       read = std::move(read)](Connection& connection) mutable {
            return connection.select(sql, parameters, read);
        });
    }

    // Typed writes of partial rows (see Connection); futures of the row id or the rows changed.
    template <class Table> QFuture<qint64> insert(const Table& table, typename Table::Companion row)
    {
        return run([table, row = std::move(row)](
                       Connection& connection) { return connection.insert(table, row); });
    }
    template <class Table>
    QFuture<qint64> upsert(const Table& table, typename Table::Companion row,
        QList<const ColumnInfo*> target,
        std::optional<typename Table::Companion> onConflict = std::nullopt)
    {
        return run([table, row = std::move(row), target = std::move(target),
                       onConflict = std::move(onConflict)](Connection& connection) {
            return connection.upsert(table, row, target, onConflict);
        });
    }
    template <class Table>
    QFuture<qint64> update(const Table& table, typename Table::Companion row, SqlExpression where)
    {
        return run([table, row = std::move(row), where = std::move(where)](
                       Connection& connection) { return connection.update(table, row, where); });
    }
    template <class Table> QFuture<qint64> deleteWhere(const Table& table, SqlExpression where)
    {
        return run([table, where = std::move(where)](
                       Connection& connection) { return connection.deleteWhere(table, where); });
    }

    // Closes the connection after the jobs already submitted and ends the thread; later jobs fail
    // with a DatabaseError (jobs issued from inside a job submitted before still run in it).
    QFuture<void> close();

    // How many change announcements (tablesChanged) have reached this object's thread so far;
    // read there. The announcement's slots see it counted already.
    quint64 changeCount() const;

Q_SIGNALS:
    // The tables that one committed write changed, each named once.
    void tablesChanged(const QSet<QString>& tables);

private:
    using Job = std::function<void(Connection*, std::exception_ptr)>;
    void submit(Job job);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace korvane
