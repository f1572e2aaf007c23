/*
 * Counts, per node number, the holds that keep a database's files in place, and lets file work
 * start only on a number nobody holds. Both sides meet in one mutex-guarded state: hold() waits
 * for running work to end, while withFilesOf() gives up at once when it meets a hold. Each hold
 * shares that state, so it can still be dropped after the registry is gone.
 */
#include "data/nodedb/node_db_use.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QWaitCondition>

#include <map>

namespace korvane {

struct NodeDbUse::State {
    QMutex lock;
    QWaitCondition filesDone;
    std::map<quint32, int> open;
    std::map<quint32, int> closing;
    QSet<quint32> fileWork;

    std::map<quint32, int>& holdsOf(Use use) { return use == Use::Open ? open : closing; }

    bool held(quint32 nodeNum) const { return open.contains(nodeNum) || closing.contains(nodeNum); }

    void release(quint32 nodeNum, Use use)
    {
        QMutexLocker locker(&lock);
        std::map<quint32, int>& holds = holdsOf(use);
        const auto it = holds.find(nodeNum);
        // The entry must go at zero, since held() looks for the key and not the count: two closing
        // holds go 2, 1, no entry.
        if (it != holds.end() && --it->second == 0)
            holds.erase(it);
    }
};

NodeDbUse::NodeDbUse()
    : m_state(std::make_shared<State>())
{
}

NodeDbUse::~NodeDbUse() = default;

NodeDbUse::Hold NodeDbUse::hold(quint32 nodeNum, Use use)
{
    QMutexLocker locker(&m_state->lock);
    while (m_state->fileWork.contains(nodeNum))
        m_state->filesDone.wait(&m_state->lock);
    ++m_state->holdsOf(use)[nodeNum];
    // Copies of a hold share this one deleter, so the count drops once, with the last copy.
    return Hold(nullptr, [state = m_state, nodeNum, use](void*) { state->release(nodeNum, use); });
}

void NodeDbUse::holdActive(quint32 nodeNum)
{
    // The new hold first: the number is never free in between.
    Hold next = hold(nodeNum);
    m_active = std::move(next);
}

bool NodeDbUse::isHeld(quint32 nodeNum) const
{
    QMutexLocker locker(&m_state->lock);
    return m_state->held(nodeNum);
}

bool NodeDbUse::isOpen(quint32 nodeNum) const
{
    QMutexLocker locker(&m_state->lock);
    return m_state->open.contains(nodeNum);
}

bool NodeDbUse::withFilesOf(quint32 nodeNum, const std::function<void()>& work)
{
    {
        QMutexLocker locker(&m_state->lock);
        if (m_state->held(nodeNum) || m_state->fileWork.contains(nodeNum))
            return false;
        // Marked under the same lock as the check, then run unlocked so that other numbers stay
        // usable. `work` must not ask for a hold of this number: it would wait for itself.
        m_state->fileWork.insert(nodeNum);
    }
    auto done = [state = m_state, nodeNum] {
        QMutexLocker locker(&state->lock);
        state->fileWork.remove(nodeNum);
        state->filesDone.wakeAll();
    };
    try {
        work();
    } catch (...) {
        done();
        throw;
    }
    done();
    return true;
}

void NodeDbUse::setCloseEarly(CloseEarly closeEarly) { m_closeEarly = std::move(closeEarly); }

QFuture<void> NodeDbUse::closeEarly(quint32 nodeNum) const
{
    if (!m_closeEarly)
        return QtFuture::makeReadyFuture();
    return m_closeEarly(nodeNum);
}

} // namespace korvane
