#pragma once

#include "data/database/traceroutes_table.h"
#include "data/mesh/trace_alert.h"
#include "korvane_app_export.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class AppDatabase;
template <class T> class LiveQuery;

// Watches the newest traceroute rows of one node database and raises one alert for each row
// that becomes answered after start(), handed to a callback. A row answered before start(), or
// checked while traceroute alerts are off or the radio is away, is marked seen and never alerts
// later. The rows of one change are checked one after another, newest first; a row whose check
// fails is reported through failed() and the others still go on.
//
// UI thread only. The database is watched, not owned; the state is shared with the checks in
// flight, so they end quietly after dispose() or the watcher's destruction.
class KORVANE_APP_EXPORT TraceAlertWatcher : public QObject {
    Q_OBJECT

public:
    // Whether traceroute alerts are wanted.
    using Wanted = std::function<bool()>;
    // The own node number while the radio session is ready; none otherwise.
    using OwnNum = std::function<std::optional<quint32>()>;
    using AlertSink = std::function<void(const TraceAlert& alert)>;

    // How many of the newest rows are watched.
    static constexpr int recentLimit = 50;
    // An answer older than this raises no alert.
    static constexpr std::chrono::seconds maxAge { 600 };

    TraceAlertWatcher(AppDatabase& db, Wanted wanted, OwnNum ownNum, AlertSink onAlert,
        QObject* parent = nullptr);
    ~TraceAlertWatcher() override;

    // Follows the newest rows; the answered rows of the first result count as seen. Ends once
    // that result is in (or its run failed, reported through failed()). Does nothing when
    // started or disposed before.
    QCoro::Task<void> start();
    void dispose();
    // The alert that `record` raises now, or none. Fails with a DatabaseError, or with a
    // MalformedMessageError when the answer is not a route.
    QCoro::Task<std::optional<TraceAlert>> check(TracerouteRecord record);

    // Whether the row `id` has been seen answered.
    bool hasSeen(qint64 id) const;

Q_SIGNALS:
    // The check of one row, or the query, failed with this text.
    void failed(const QString& message);

private:
    struct State;
    using StatePtr = std::shared_ptr<State>;

    static void _settleSeeding(const StatePtr& state);
    static void _onRows(const StatePtr& state, const QList<TracerouteRecord>& rows);
    static QCoro::Task<void> _alertEach(StatePtr state, QList<TracerouteRecord> rows);
    static QCoro::Task<std::optional<TraceAlert>> _check(StatePtr state, TracerouteRecord record);

    StatePtr m_state;
    std::unique_ptr<LiveQuery<QList<TracerouteRecord>>> m_recent;
};

} // namespace korvane
