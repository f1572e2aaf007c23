#include "data/database/database.h"

#include "data/database/database_error.h"
#include "data/database/database_worker.h"

#include <QPointer>

#include <sqlite3.h>

#include <atomic>
#include <mutex>

using namespace Qt::StringLiterals;

namespace korvane {

struct Database::Private {
    Database* owner = nullptr;
    Options options;
    std::unique_ptr<Connection> connection; // touched only by the thread that runs the jobs
    std::unique_ptr<DatabaseWorker> worker;
    std::atomic<bool> closed = false;
    quint64 changes = 0; // on the owner's thread
    std::mutex closingLock;
    QFuture<void> closing; // of the first close(); later calls hand out the same

    void open()
    {
        std::unique_ptr<Connection> opened = Connection::open(options.path);
        if (options.onOpen)
            options.onOpen(*opened);
        // Installed after onOpen: what the opening itself writes is no change to announce.
        Database* database = owner;
        opened->setChangeObserver([database](const QSet<QString>& tables) {
            QMetaObject::invokeMethod(
                database,
                [database, tables] {
                    ++database->d->changes;
                    Q_EMIT database->tablesChanged(tables);
                },
                Qt::QueuedConnection);
        });
        connection = std::move(opened);
    }

    void execute(const Job& job)
    {
        if (!connection) {
            try {
                open();
            } catch (...) {
                job(nullptr, std::current_exception());
                return;
            }
        }
        job(connection.get(), nullptr);
    }
};

Database::Database(Options options, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->owner = this;
    d->options = std::move(options);
    if (d->options.threading == Threading::OwnThread)
        d->worker = std::make_unique<DatabaseWorker>();
}

Database::~Database()
{
    close();
    // Waits for the queued jobs and the closing. The worker stays in place meanwhile, so that
    // jobs issued from inside those still find their thread.
    if (d->worker)
        d->worker->join();
}

const QString& Database::path() const { return d->options.path; }

Database::Threading Database::threading() const { return d->options.threading; }

bool Database::isClosed() const { return d->closed; }

quint64 Database::changeCount() const { return d->changes; }

void Database::submit(Job job)
{
    // A job issued from inside a running job belongs to that job, which was submitted before
    // any close(): the connection is still open (the closing is queued behind it), so it runs.
    if (d->worker && d->worker->isCurrentThread()) {
        d->execute(job);
        return;
    }
    auto refuse = [](const Job& refused) {
        refused(nullptr,
            std::make_exception_ptr(DatabaseError(SQLITE_MISUSE, u"database is closed"_s)));
    };
    if (d->closed) {
        refuse(job);
        return;
    }
    if (!d->worker) {
        d->execute(job);
        return;
    }
    // Checked and queued in one step under the worker's lock, which close() takes to queue the
    // closing: a job checked before the closing could otherwise land behind it and open the
    // file again.
    auto shared = std::make_shared<Job>(std::move(job));
    if (!d->worker->post([d = d.get(), shared] { d->execute(*shared); }))
        refuse(*shared);
}

QFuture<void> Database::batch(Batch batch)
{
    return run([batch = std::move(batch)](Connection& connection) { batch.run(connection); });
}

QFuture<qint64> Database::execute(QString sql, QList<SqlValue> parameters)
{
    return run([sql = std::move(sql), parameters = std::move(parameters)](
                   Connection& connection) { return connection.execute(sql, parameters); });
}

QFuture<void> Database::close()
{
    // Every caller gets the one closing, so whoever waits for it knows the file is closed.
    const std::lock_guard lock(d->closingLock);
    if (d->closed.exchange(true))
        return d->closing;
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    d->closing = future;
    auto closing = [d = d.get(), promise] {
        d->connection.reset();
        promise->finish();
    };
    if (d->worker) {
        // Behind the jobs already queued; the thread ends once it has run.
        d->worker->postLast(closing);
    } else {
        closing();
    }
    return future;
}

} // namespace korvane
