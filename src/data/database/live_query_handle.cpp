#include "data/database/live_query_handle.h"

#include "data/database/database.h"

#include "core/common/error.h"

#include <QMetaMethod>

using namespace Qt::StringLiterals;

namespace korvane {

LiveQueryHandle::LiveQueryHandle(Database& database, QSet<QString> tables, QObject* parent)
    : QObject(parent)
    , m_database(&database)
    , m_tables(std::move(tables))
{
    connect(&database, &Database::tablesChanged, this, &LiveQueryHandle::onTablesChanged);
    connect(&database, &QObject::destroyed, this, &LiveQueryHandle::close);
}

LiveQueryHandle::~LiveQueryHandle() = default;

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
    // While a run is in flight the change waits for it: that run may have read the tables
    // before the write, so one more run follows it (afterRun).
    if (!m_inFlight)
        schedule();
}

void LiveQueryHandle::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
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
    if (!isActive() || m_inFlight)
        return;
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

void LiveQueryHandle::finishRun(quint64 run, bool changed)
{
    if (!acceptsRun(run))
        return;
    m_inFlight = false;
    const bool recovered = !m_errorMessage.isEmpty();
    m_errorMessage.clear();
    if (changed || recovered) {
        // A listener may close or even delete the query from its slot.
        const QPointer<LiveQueryHandle> self(this);
        Q_EMIT resultChanged();
        if (!self)
            return;
    }
    afterRun();
}

void LiveQueryHandle::failRun(quint64 run, const QString& message)
{
    if (!acceptsRun(run))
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
