/*
 * Turns changes in a live query over recent traceroute rows into alerts. The first result only
 * fills the set of seen ids; each later one hands its newly answered rows to a coroutine, which
 * checks them in turn and passes the alerts to the sink. The callbacks and coroutines hold the
 * shared state rather than rely on the object, so they can outlast it, and they look at `disposed`
 * to know when to stop.
 */
#include "data/mesh/trace_alert_watcher.h"

#include "core/common/error.h"
#include "data/database/app_database.h"
#include "data/database/database_error.h"
#include "data/mesh/message_alerts.h"
#include "data/mesh/traceroute_result.h"

#include <QPointer>
#include <QPromise>

#include <QCoroFuture>

#include <sqlite3.h>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace korvane {

struct TraceAlertWatcher::State {
    // Becomes null when the database is destroyed, which database() turns into a DatabaseError
    // instead of a dangling access.
    QPointer<AppDatabase> db;
    Wanted wanted;
    OwnNum ownNum;
    AlertSink onAlert;
    QPointer<TraceAlertWatcher> owner;
    QSet<qint64> seen;
    // Settled when the first result has filled `seen` (or the first run failed).
    std::shared_ptr<QPromise<void>> seeding;
    // The first result has filled `seen`.
    bool seeded = false;
    bool started = false;
    bool disposed = false;

    AppDatabase& database() const
    {
        if (!db)
            throw DatabaseError(SQLITE_MISUSE, u"database is closed"_s);
        return *db;
    }
};

TraceAlertWatcher::TraceAlertWatcher(
    AppDatabase& db, Wanted wanted, OwnNum ownNum, AlertSink onAlert, QObject* parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
{
    m_state->db = &db;
    m_state->wanted = std::move(wanted);
    m_state->ownNum = std::move(ownNum);
    m_state->onAlert = std::move(onAlert);
    m_state->owner = this;
}

TraceAlertWatcher::~TraceAlertWatcher() { dispose(); }

QCoro::Task<void> TraceAlertWatcher::start()
{
    const StatePtr state = m_state;
    if (state->started || state->disposed)
        co_return;
    state->started = true;
    state->seeding = std::make_shared<QPromise<void>>();
    state->seeding->start();
    // Taken before subscribing, because settling resets `seeding` and no future could be had from
    // it afterwards.
    QFuture<void> seeded = state->seeding->future();
    m_recent = state->database().watchRecentTraceroutes(recentLimit);
    m_recent->subscribe(
        this, [state](const QList<TracerouteRecord>& rows) { _onRows(state, rows); },
        [this, state](const QString& message) {
            // `seeded` stays false here, so a result that still comes after a failed run is taken
            // as the seed and raises no alerts.
            _settleSeeding(state);
            Q_EMIT failed(message);
        });
    co_await seeded;
}

void TraceAlertWatcher::dispose()
{
    m_state->disposed = true;
    // Lets a start() still waiting for the first result end. Repeated calls do no harm, since
    // settling clears the promise.
    _settleSeeding(m_state);
    if (m_recent)
        m_recent->close();
}

QCoro::Task<std::optional<TraceAlert>> TraceAlertWatcher::check(TracerouteRecord record)
{
    return _check(m_state, std::move(record));
}

bool TraceAlertWatcher::hasSeen(qint64 id) const { return m_state->seen.contains(id); }

void TraceAlertWatcher::_onRows(const StatePtr& state, const QList<TracerouteRecord>& rows)
{
    if (state->disposed)
        return;
    QList<TracerouteRecord> fresh;
    for (const TracerouteRecord& row : rows) {
        // An unanswered row is not put into `seen`, so it is looked at again in later results and
        // can alert once its answer is in.
        if (!row.answered() || state->seen.contains(row.id()))
            continue;
        // Seen before its check starts, so a change that arrives meanwhile does not check it
        // again.
        state->seen.insert(row.id());
        // If the first result holds row 7 answered and row 8 pending, `seen` becomes {7} and
        // nothing is fresh; when 8 comes back answered, only 8 is checked.
        if (state->seeded)
            fresh.append(row);
    }
    // Set only after the loop, so that the whole first result counts as the seed.
    state->seeded = true;
    _settleSeeding(state);
    if (!fresh.isEmpty())
        _alertEach(state, std::move(fresh));
}

void TraceAlertWatcher::_settleSeeding(const StatePtr& state)
{
    if (state->seeding) {
        state->seeding->finish();
        state->seeding.reset();
    }
}

QCoro::Task<void> TraceAlertWatcher::_alertEach(StatePtr state, QList<TracerouteRecord> rows)
{
    for (qsizetype i = 0; i < rows.size() && !state->disposed; ++i) {
        // Kept until after the `disposed` check below, so a failure is not reported once the
        // watcher is disposed, and the loop can go on to the next row.
        std::exception_ptr failure;
        std::optional<TraceAlert> alert;
        try {
            QCoro::Task<std::optional<TraceAlert>> checking = _check(state, rows.at(i));
            alert = co_await std::move(checking);
        } catch (...) {
            failure = std::current_exception();
        }
        // The watcher may have been disposed while the check was suspended, so this is tested
        // again before anyone is called.
        if (state->disposed)
            break;
        if (failure && state->owner)
            Q_EMIT state->owner->failed(errorMessage(failure));
        if (alert && state->onAlert)
            state->onAlert(*alert);
    }
}

QCoro::Task<std::optional<TraceAlert>> TraceAlertWatcher::_check(
    StatePtr state, TracerouteRecord record)
{
    // A missing `ownNum` callback counts as no number and ends the check, whereas a missing
    // `wanted` callback counts as wanted.
    const std::optional<quint32> own = state->ownNum ? state->ownNum() : std::nullopt;
    if (!own)
        co_return std::nullopt;
    if (state->wanted && !state->wanted())
        co_return std::nullopt;
    AppDatabase& db = state->database();
    const QDateTime now = db.clock().now();
    // An age of exactly 600 000 ms still passes. A row time ahead of the clock gives a negative
    // age and passes too.
    if (record.time().msecsTo(now) > std::chrono::milliseconds(maxAge).count())
        co_return std::nullopt;
    // Parsed before the node is read, so a malformed answer fails the check without a database
    // read.
    const TracerouteResult result = TracerouteResult::parse(record, *own);
    const auto target = quint32(record.targetNum());
    QFuture<std::optional<Node>> reading = db.node(target);
    const std::optional<Node> node = co_await reading;
    co_return TraceAlert { .body = traceSummary(result, now),
        .id = record.id(),
        .title = u"Трассировка маршрута: "_s + MessageAlerts::nodeName(node, target) };
}

} // namespace korvane
