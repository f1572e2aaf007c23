#include "core/async/virtual_clock.h"

#include <QCoreApplication>

namespace korvane {

struct VirtualEntry {
    std::shared_ptr<std::function<void()>> callback;
    qint64 interval = 0; // 0 for single-shot
    qint64 due = 0;
    quint64 seq = 0;
    bool active = true;
};

struct VirtualClock::Core {
    QDateTime start;
    qint64 elapsed = 0; // milliseconds since start
    quint64 nextSeq = 0;
    std::map<std::pair<qint64, quint64>, std::shared_ptr<VirtualEntry>> queue;

    void schedule(const std::shared_ptr<VirtualEntry>& entry)
    {
        entry->seq = nextSeq++;
        queue.emplace(std::make_pair(entry->due, entry->seq), entry);
    }
    void remove(const VirtualEntry& entry) { queue.erase(std::make_pair(entry.due, entry.seq)); }
};

namespace {

    class VirtualTimer final : public Timer {
    public:
        VirtualTimer(std::weak_ptr<VirtualClock::Core> core, std::shared_ptr<VirtualEntry> entry)
            : m_core(std::move(core))
            , m_entry(std::move(entry))
        {
        }
        ~VirtualTimer() override { cancel(); }
        void cancel() override
        {
            if (!m_entry->active)
                return;
            m_entry->active = false;
            if (auto core = m_core.lock())
                core->remove(*m_entry);
        }
        bool isActive() const override { return m_entry->active && !m_core.expired(); }

    private:
        std::weak_ptr<VirtualClock::Core> m_core;
        std::shared_ptr<VirtualEntry> m_entry;
    };

} // namespace

VirtualClock::VirtualClock(QDateTime start)
    : m_core(std::make_shared<Core>())
{
    m_core->start = start.toUTC();
}

VirtualClock::~VirtualClock() = default;

QDateTime VirtualClock::now() const { return m_core->start.addMSecs(m_core->elapsed); }

qint64 VirtualClock::monotonicMs() const { return m_core->elapsed; }

TimerPtr VirtualClock::singleShot(std::chrono::milliseconds delay, std::function<void()> callback)
{
    auto entry = std::make_shared<VirtualEntry>();
    entry->callback = std::make_shared<std::function<void()>>(std::move(callback));
    entry->due = m_core->elapsed + std::max<qint64>(0, delay.count());
    m_core->schedule(entry);
    return std::make_unique<VirtualTimer>(m_core, entry);
}

TimerPtr VirtualClock::periodic(std::chrono::milliseconds interval, std::function<void()> callback)
{
    auto entry = std::make_shared<VirtualEntry>();
    entry->callback = std::make_shared<std::function<void()>>(std::move(callback));
    entry->interval = std::max<qint64>(1, interval.count());
    entry->due = m_core->elapsed + entry->interval;
    m_core->schedule(entry);
    return std::make_unique<VirtualTimer>(m_core, entry);
}

void VirtualClock::fireDue(qint64 until)
{
    // Keep the core alive even if a callback destroys this clock's last user.
    const std::shared_ptr<Core> core = m_core;
    while (!core->queue.empty()) {
        auto it = core->queue.begin();
        if (it->first.first > until)
            break;
        std::shared_ptr<VirtualEntry> entry = it->second;
        core->queue.erase(it);
        if (entry->interval > 0 && entry->due + entry->interval <= until) {
            // More than one period passes in this move: the periods in between are missed, as
            // on an event loop that did not run meanwhile. The timer fires once, at the end of
            // the move, and counts its periods from there.
            entry->due = until;
            core->schedule(entry);
            continue;
        }
        core->elapsed = std::max(core->elapsed, entry->due);
        if (entry->interval > 0) {
            entry->due += entry->interval;
            core->schedule(entry);
        } else {
            entry->active = false;
        }
        auto callback = entry->callback;
        (*callback)();
        if (QCoreApplication::instance())
            QCoreApplication::sendPostedEvents();
    }
    core->elapsed = std::max(core->elapsed, until);
}

void VirtualClock::advance(std::chrono::milliseconds by)
{
    fireDue(m_core->elapsed + std::max<qint64>(0, by.count()));
}

bool VirtualClock::advanceToNextTimer()
{
    if (m_core->queue.empty())
        return false;
    fireDue(m_core->queue.begin()->first.first);
    return true;
}

int VirtualClock::pendingTimers() const { return int(m_core->queue.size()); }

std::optional<std::chrono::milliseconds> VirtualClock::nextTimerIn() const
{
    if (m_core->queue.empty())
        return std::nullopt;
    return std::chrono::milliseconds(m_core->queue.begin()->first.first - m_core->elapsed);
}

} // namespace korvane
