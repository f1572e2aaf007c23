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
    const QFuture<void> closing = db->close();
    whenFinished(closing, this, [this, db, inUse, nodeNum](const QFuture<void>&) mutable {
        inUse.reset();
        Q_EMIT closed(nodeNum);
    });
}

} // namespace korvane
