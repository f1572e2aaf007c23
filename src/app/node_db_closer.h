#pragma once

#include "core/async/clock.h"

#include "korvane_app_export.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>

#include <chrono>
#include <memory>
#include <vector>

namespace korvane {

class AppDatabase;

// Keeps a replaced node database open for a while, so that queries and writes already started
// on it can finish, then closes it. While an instance waits its node number counts as in use:
// a switch that pushes that node off the list of kept databases leaves its files alone. An
// import that replaces the file ends the wait early (closeEarly). Closing the closer (at the
// container's end) closes every waiting instance at once.
//
// UI thread; the delay runs on the injected clock.
class KORVANE_APP_EXPORT NodeDbCloser : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds closeDelay { 10 };

    explicit NodeDbCloser(Clock& clock, QObject* parent = nullptr);
    // Closes what still waits; each database finishes its issued statements first.
    ~NodeDbCloser() override;

    // Closes `db`, the database of `nodeNum`, closeDelay from now; `inUse` (the hold of its
    // number) is dropped once the close has finished.
    void retire(quint32 nodeNum, std::shared_ptr<AppDatabase> db, std::shared_ptr<void> inUse = {});
    // Closes the instances of `nodeNum` still waiting now; the future finishes once every
    // instance of it has closed and dropped its hold (at once when none is waiting or closing).
    QFuture<void> closeEarly(quint32 nodeNum);
    // The node numbers of the instances still waiting to close.
    QSet<quint32> retiringNums() const;
    int retiringCount() const { return int(m_retiring.size()); }

Q_SIGNALS:
    // An instance was closed (after its statements had finished).
    void closed(quint32 nodeNum);

private:
    struct Retiring {
        quint64 id = 0;
        quint32 nodeNum = 0;
        // Dropped after the database (members go in reverse order).
        std::shared_ptr<void> inUse;
        std::shared_ptr<AppDatabase> db;
        TimerPtr timer;
    };

    void closeNow(quint64 id);
    void closeFinished(quint32 nodeNum);

    Clock& m_clock;
    std::vector<Retiring> m_retiring;
    // Closes started and not yet finished, by node number, and who waits for them to end.
    QHash<quint32, int> m_closing;
    QHash<quint32, QList<std::shared_ptr<QPromise<void>>>> m_closeWaiters;
    quint64 m_nextId = 0;
};

} // namespace korvane
