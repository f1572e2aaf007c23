#include "app/node_db_closer.h"

#include "core/async/when_finished.h"
#include "data/database/app_database.h"

#include <QFuture>

#include <algorithm>

namespace korvane {

NodeDbCloser::NodeDbCloser(Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
{
}

NodeDbCloser::~NodeDbCloser()
{
    // Each destructor waits for its database's statements and closes the file.
    m_retiring.clear();
    // Nobody is left to report the closes still under way; the holds still guard the files.
    for (const auto& waiters : std::as_const(m_closeWaiters)) {
        for (const std::shared_ptr<QPromise<void>>& waiter : waiters)
            waiter->finish();
    }
}

void NodeDbCloser::retire(
    quint32 nodeNum, std::shared_ptr<AppDatabase> db, std::shared_ptr<void> inUse)
{
    if (!db)
        return;
    const quint64 id = ++m_nextId;
    Retiring retiring { id, nodeNum, std::move(inUse), std::move(db), nullptr };
    retiring.timer = m_clock.singleShot(closeDelay, [this, id] { closeNow(id); });
    m_retiring.push_back(std::move(retiring));
}

QFuture<void> NodeDbCloser::closeEarly(quint32 nodeNum)
{
    QList<quint64> waiting;
    for (const Retiring& retiring : m_retiring) {
        if (retiring.nodeNum == nodeNum)
            waiting.append(retiring.id);
    }
    for (const quint64 id : std::as_const(waiting))
        closeNow(id);
    if (!m_closing.contains(nodeNum))
        return QtFuture::makeReadyFuture();
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    m_closeWaiters[nodeNum].append(waiter);
    return waiter->future();
}

QSet<quint32> NodeDbCloser::retiringNums() const
{
    QSet<quint32> nums;
    for (const Retiring& retiring : m_retiring)
        nums.insert(retiring.nodeNum);
    return nums;
}

void NodeDbCloser::closeNow(quint64 id)
{
    const auto found = std::find_if(m_retiring.begin(), m_retiring.end(),
        [id](const Retiring& retiring) { return retiring.id == id; });
    if (found == m_retiring.end())
        return;
    const quint32 nodeNum = found->nodeNum;
    std::shared_ptr<AppDatabase> db = std::move(found->db);
    std::shared_ptr<void> inUse = std::move(found->inUse);
    // This runs inside the timer's callback; the timer may go with its entry.
    m_retiring.erase(found);
    // The instance stays alive (and its number in use) until its thread has finished the
    // statements issued before and closed the file.
    ++m_closing[nodeNum];
    const QFuture<void> closing = db->close();
    whenFinished(closing, this, [this, db, inUse, nodeNum](const QFuture<void>&) mutable {
        inUse.reset();
        closeFinished(nodeNum);
        Q_EMIT closed(nodeNum);
    });
}

void NodeDbCloser::closeFinished(quint32 nodeNum)
{
    const auto found = m_closing.find(nodeNum);
    if (found == m_closing.end() || --*found > 0)
        return;
    m_closing.erase(found);
    const QList<std::shared_ptr<QPromise<void>>> waiters = m_closeWaiters.take(nodeNum);
    for (const std::shared_ptr<QPromise<void>>& waiter : waiters)
        waiter->finish();
}

} // namespace korvane
