#include "data/database/live_query_handle.h"

#include "data/database/database.h"

#include "core/common/error.h"

#include <QMetaMethod>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvane {

// The runs that one change announcement of a database set going, and those of them whose
// results changed, in the order they came back.
struct LiveQueryWave {
    int inFlight = 0;
    std::vector<QPointer<LiveQueryHandle>> changed;
};

namespace {

    // The waves whose runs are still in flight, by database and announcement; live queries are
    // used on one thread each.
    thread_local std::map<std::pair<const Database*, quint64>, std::weak_ptr<LiveQueryWave>>
        t_waves;

} // namespace

void LiveQueryHandle::announce(const std::shared_ptr<LiveQueryWave>& wave)
{
    // A listener may close or even delete any query of the wave from its slot.
    const std::vector<QPointer<LiveQueryHandle>> changed = std::move(wave->changed);
    for (const QPointer<LiveQueryHandle>& query : changed) {
        if (query)
            query->m_held = false;
    }
    for (const QPointer<LiveQueryHandle>& query : changed) {
        if (query && query->isActive())
            Q_EMIT query->resultChanged();
    }
}

LiveQueryHandle::LiveQueryHandle(Database& database, QSet<QString> tables, QObject* parent)
    : QObject(parent)
    , m_database(&database)
    , m_tables(std::move(tables))
{
    connect(&database, &Database::tablesChanged, this, &LiveQueryHandle::onTablesChanged);
    connect(&database, &QObject::destroyed, this, &LiveQueryHandle::close);
}

LiveQueryHandle::~LiveQueryHandle()
{
    // The others of the wave no longer wait for this run.
    leaveWave(false, true);
}

void LiveQueryHandle::start()
{
    if (m_started || m_closed)
        return;
    m_started = true;
    m_stale = true;
    schedule();
}

void LiveQueryHandle::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_delay)
        m_delay->stop();
    leaveWave(false, true);
    if (m_database)
        disconnect(m_database, nullptr, this, nullptr);
    Q_EMIT closed();
}

void LiveQueryHandle::connectNotify(const QMetaMethod& signal)
{
    // A listener of the results is what starts the query, as subscribe() does.
    if (signal == QMetaMethod::fromSignal(&LiveQueryHandle::resultChanged))
        start();
}

void LiveQueryHandle::onTablesChanged(const QSet<QString>& tables)
{
    if (!isActive() || !tables.intersects(m_tables))
        return;
    m_stale = true;
    m_change = m_database ? m_database->changeCount() : 0;
    // While a run is in flight the change waits for it: that run may have read the tables
    // before the write, so one more run follows it (afterRun).
    if (!m_inFlight)
        schedule();
}

void LiveQueryHandle::joinWave()
{
    if (m_wave)
        return;
    // A first run, set going by no write, is a wave of its own.
    if (m_change > 0) {
        for (auto it = t_waves.begin(); it != t_waves.end();)
            it = it->second.expired() ? t_waves.erase(it) : std::next(it);
        std::weak_ptr<LiveQueryWave>& open = t_waves[{ m_database.data(), m_change }];
        m_wave = open.lock();
        if (!m_wave) {
            m_wave = std::make_shared<LiveQueryWave>();
            open = m_wave;
        }
    } else {
        m_wave = std::make_shared<LiveQueryWave>();
    }
    ++m_wave->inFlight;
}

void LiveQueryHandle::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    // Joined as the write is announced, not as the run starts: a run held back for its
    // interval still belongs to the write that made it stale.
    joinWave();
    const qint64 wait
        = m_sinceRun.isValid() ? coalesceIntervalMs - m_sinceRun.elapsed() : qint64(0);
    if (wait <= 0) {
        // Queued, so that every announcement already waiting in this turn joins the same run.
        QMetaObject::invokeMethod(this, &LiveQueryHandle::runNow, Qt::QueuedConnection);
        return;
    }
    if (!m_delay) {
        m_delay = new QTimer(this);
        m_delay->setSingleShot(true);
        connect(m_delay, &QTimer::timeout, this, &LiveQueryHandle::runNow);
    }
    m_delay->start(int(wait));
}

void LiveQueryHandle::runNow()
{
    m_scheduled = false;
    if (m_inFlight)
        return;
    if (!isActive()) {
        leaveWave(false, true);
        return;
    }
    if (!m_database || m_database->isClosed()) {
        close();
        return;
    }
    m_stale = false;
    m_inFlight = true;
    ++m_runCount;
    m_sinceRun.start();
    launch(++m_lastRun);
}

bool LiveQueryHandle::acceptsRun(quint64 run) const
{
    return isActive() && m_inFlight && run == m_lastRun;
}

void LiveQueryHandle::leaveWave(bool announce, bool later)
{
    const std::shared_ptr<LiveQueryWave> wave = std::exchange(m_wave, nullptr);
    if (!wave)
        return;
    if (announce) {
        wave->changed.push_back(this);
        m_held = true;
    }
    if (--wave->inFlight > 0)
        return;
    if (!later) {
        LiveQueryHandle::announce(wave);
        return;
    }
    const bool others = std::any_of(wave->changed.begin(), wave->changed.end(),
        [this](const QPointer<LiveQueryHandle>& query) { return query && query != this; });
    // Posted on the database, not on a query of the wave: any of them may go before the next
    // turn, and the call would go with it, leaving the others held until the next write to their
    // tables. The database outlives its queries (its end closes them all).
    if (others && m_database) {
        QMetaObject::invokeMethod(
            m_database, [wave] { LiveQueryHandle::announce(wave); }, Qt::QueuedConnection);
    }
}

void LiveQueryHandle::finishRun(quint64 run, bool changed)
{
    if (!acceptsRun(run))
        return;
    m_inFlight = false;
    const bool recovered = !m_errorMessage.isEmpty();
    m_errorMessage.clear();
    const QPointer<LiveQueryHandle> self(this);
    leaveWave(changed || recovered);
    if (!self)
        return;
    afterRun();
}

void LiveQueryHandle::failRun(quint64 run, const QString& message)
{
    if (!acceptsRun(run))
        return;
    const QPointer<LiveQueryHandle> waiting(this);
    leaveWave(false);
    if (!waiting)
        return;
    m_inFlight = false;
    // The database was closed on purpose while the run waited: no error to report.
    if (!m_database || m_database->isClosed()) {
        close();
        return;
    }
    m_errorMessage = message;
    const QPointer<LiveQueryHandle> self(this);
    Q_EMIT failed(message);
    if (!self)
        return;
    afterRun();
}

QString LiveQueryHandle::failureMessage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error& error) {
        return error.message();
    } catch (const std::exception& error) {
        return u"Ошибка запроса к базе данных: "_s + QString::fromUtf8(error.what());
    } catch (...) {
    }
    return u"Ошибка запроса к базе данных"_s;
}

void LiveQueryHandle::afterRun()
{
    if (m_stale && isActive())
        schedule();
}

} // namespace korvane
