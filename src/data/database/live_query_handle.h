#pragma once

#include "korvane_app_export.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <exception>
#include <memory>

namespace korvane {

class Database;
struct LiveQueryWave;

// The untyped part of a live query (see LiveQuery<T>): which tables it reads, when it runs and
// whether it still listens. It lives on the thread that created it (the UI thread) and runs its
// query on the database's own thread.
//
// Scheduling: the query runs when it is first listened to (start(), LiveQuery::subscribe() or a
// connection to resultChanged()) and again after every committed write to a table it reads.
// Announcements that arrive while a run is queued join that run; those that arrive while a run is
// in flight cause exactly one more run once it has delivered. While writes keep coming (a
// handshake, a burst of texts) the runs are coalesced: a run starts no sooner than
// coalesceInterval after the one before it started, so a burst costs one run per interval and a
// final run after its last write, while a write after a quiet spell is seen at once. At most one
// run is ever in flight, so results arrive in the order the runs started and an older result
// never replaces a newer one. A run on a database that has been closed ends the query quietly.
//
// The runs that one write of a database set going are announced together: a result that is
// back waits until every query of the database that the same write made stale has its own (a run
// held back for its interval too), and
// all that changed are announced in one turn of the event loop. A screen that shows several of
// them (the node list and the unread count, at every text heard) then changes in one frame, not
// in one frame per query; a quick query's result waits for the slowest of its write.
class KORVANE_APP_EXPORT LiveQueryHandle : public QObject {
    Q_OBJECT

public:
    // The shortest time between the starts of two runs.
    static constexpr int coalesceIntervalMs = 150;

    ~LiveQueryHandle() override;

    // The SQL names of the tables the query reads.
    const QSet<QString>& tables() const { return m_tables; }
    // Started and not yet closed.
    bool isActive() const { return m_started && !m_closed; }
    bool isClosed() const { return m_closed; }
    // A result has been delivered (it stays readable after a later failure).
    virtual bool hasResult() const = 0;
    // The Russian text of the last failure; empty once a later run has succeeded.
    const QString& errorMessage() const { return m_errorMessage; }
    // How many times the query has run so far, the first run included.
    int runCount() const { return m_runCount; }
    // A run is waiting to start (also for its interval) or has not delivered yet, or its result
    // waits for the others of its write to be announced with them (the view's loading state).
    bool isBusy() const { return isActive() && (m_scheduled || m_inFlight || m_held); }

    // Starts listening: runs the query now (on the next event-loop turn) and after every
    // committed write to its tables. Does nothing when started or closed.
    void start();
    // Stops for good: no further run starts and a run in flight is ignored.
    void close();

Q_SIGNALS:
    // A newer result is available; results equal to the previous one are not announced again.
    void resultChanged();
    // A run failed; the previous result, if any, stays.
    void failed(const QString& message);
    // The query stopped (close(), destruction of its database, or that database closed).
    void closed();

protected:
    LiveQueryHandle(Database& database, QSet<QString> tables, QObject* parent);

    Database* database() const { return m_database.data(); }

    // Starts one run on the database; the run reports back through finishRun() or failRun()
    // with the same `run` number.
    virtual void launch(quint64 run) = 0;
    // True when `run` is the run in flight; a stale or closed query ignores it.
    bool acceptsRun(quint64 run) const;
    // Ends the run in flight; announces the result when `changed`.
    void finishRun(quint64 run, bool changed);
    void failRun(quint64 run, const QString& message);
    // The Russian text for a failed run's exception.
    static QString failureMessage(std::exception_ptr failure);

    void connectNotify(const QMetaMethod& signal) override;

private:
    void onTablesChanged(const QSet<QString>& tables);
    void schedule();
    void runNow();
    void afterRun();
    // Counts this query's next run in the wave of the announcement that made it stale last.
    void joinWave();
    // The run in flight is over; its result is announced with those of its wave when
    // `announce`. May destroy this object (a listener's slot), unless `later`: then the
    // others of the wave are announced on the next turn (from close() or the destructor).
    void leaveWave(bool announce, bool later = false);
    // Announces the results of `wave` that changed.
    static void announce(const std::shared_ptr<LiveQueryWave>& wave);

    QPointer<Database> m_database;
    QSet<QString> m_tables;
    // Holds back a run that would start too soon after the one before it.
    QTimer* m_delay = nullptr;
    // When the last run started (steady milliseconds; valid once a run started).
    QElapsedTimer m_sinceRun;
    QString m_errorMessage;
    quint64 m_lastRun = 0;
    int m_runCount = 0;
    bool m_started = false;
    bool m_closed = false;
    bool m_scheduled = false;
    bool m_inFlight = false;
    // A write to one of the tables was committed since the last run started.
    bool m_stale = false;
    // The database's change announcement that made the query stale last (0: none yet).
    quint64 m_change = 0;
    // The runs of that announcement, from when this query's run is scheduled until it is back.
    std::shared_ptr<LiveQueryWave> m_wave;
    // A changed result is back and waits for its wave to be announced.
    bool m_held = false;
};

} // namespace korvane
