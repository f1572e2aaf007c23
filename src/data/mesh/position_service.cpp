/*
 * Runs location sharing as a chain of coroutines: start() launches run(), which awaits
 * checkPermission() once and, when allowed, launches one tick() at once and another on each timer
 * period. A tick reads the location, offers the fix to the sharer and turns the outcome into a
 * status. The coroutines hold a QPointer to the service and test it after a suspension, since the
 * object may be destroyed or disposed while they wait.
 */
#include "data/mesh/position_service.h"

#include "core/common/error.h"
#include "core/platform/location_service.h"
#include "data/mesh/position_sharer.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace korvane {

PositionService::PositionService(std::shared_ptr<PositionSharer> sharer, LocationService* location,
    Clock& clock, std::chrono::seconds interval, QObject* parent)
    : QObject(parent)
    , m_sharer(std::move(sharer))
    , m_location(location)
    , m_clock(clock)
    , m_interval(interval)
{
    // The sharer gets the full interval while period() uses a third of it: with 900 s a fix is
    // offered every 300 s and the sharer decides which ones to send.
    m_sharer->setMinInterval(interval);
}

PositionService::~PositionService() { dispose(); }

std::chrono::milliseconds PositionService::periodOf(std::chrono::seconds interval)
{
    // Converting to milliseconds before dividing keeps the fraction: 200 s gives 66666 ms, not 66
    // s. An interval of 120 s gives 40 s, which is raised to 60 s.
    const std::chrono::milliseconds third
        = std::chrono::duration_cast<std::chrono::milliseconds>(interval) / 3;
    return std::max<std::chrono::milliseconds>(third, minPeriod);
}

PositionFix PositionService::fixOf(
    double latitude, double longitude, std::optional<double> altitude, const QDateTime& time)
{
    if (altitude && *altitude == 0)
        altitude.reset();
    return PositionFix { latitude, longitude, altitude, time };
}

void PositionService::start()
{
    if (m_disposed)
        return;
    QCoro::Task<void> running = run();
    QCoro::connect(std::move(running), this, [] {});
}

void PositionService::dispose()
{
    // Nothing clears this flag, so a disposed service cannot be started again.
    m_disposed = true;
    m_timer.reset();
}

QCoro::Task<void> PositionService::run()
{
    const QPointer<PositionService> self = this;
    QCoro::Task<bool> checking = checkPermission();
    const bool allowed = co_await std::move(checking);
    if (!self || self->m_disposed || !allowed)
        co_return;
    QCoro::Task<void> first = self->tick();
    // Connected rather than awaited, so the timer is set up without waiting for the reading or the
    // send.
    QCoro::connect(std::move(first), self.data(), [] {});
    self->m_timer = self->m_clock.periodic(self->period(), [self] {
        if (!self || self->m_disposed)
            return;
        QCoro::Task<void> next = self->tick();
        QCoro::connect(std::move(next), self.data(), [] {});
    });
}

QCoro::Task<bool> PositionService::checkPermission()
{
    const QPointer<PositionService> self = this;
    try {
        // A null source ends here with false, and run() starts tick() only after true, so tick()
        // uses m_location without a null test.
        if (!m_location || !m_location->isServiceEnabled()) {
            setStatus(PositionShareStatus::serviceOff);
            co_return false;
        }
        LocationPermission permission = m_location->permission();
        // Only Denied leads to a request; any other value that is not Granted goes straight to
        // noPermission.
        if (permission == LocationPermission::Denied) {
            QCoro::Task<LocationPermission> asking = m_location->requestPermission();
            permission = co_await std::move(asking);
            if (!self || self->m_disposed)
                co_return false;
        }
        if (permission == LocationPermission::Granted)
            co_return true;
        self->setStatus(PositionShareStatus::noPermission);
        co_return false;
    } catch (...) {
        const QString text = errorMessage(std::current_exception());
        if (self)
            self->setStatus(PositionShareStatus::error, text);
        co_return false;
    }
}

QCoro::Task<void> PositionService::tick()
{
    const QPointer<PositionService> self = this;
    // Kept for a send still in flight when the service goes.
    const std::shared_ptr<PositionSharer> sharer = m_sharer;
    try {
        QCoro::Task<LocationReading> reading = m_location->currentPosition();
        const LocationReading position = co_await std::move(reading);
        if (!self || self->m_disposed)
            co_return;
        const PositionFix fix
            = fixOf(position.latitude, position.longitude, position.altitude, m_clock.now());
        QCoro::Task<bool> offering = sharer->onFix(fix);
        const bool sent = co_await std::move(offering);
        if (!self || self->m_disposed)
            co_return;
        if (sent)
            self->m_lastSentAt = self->m_clock.now();
        // The status follows the sharer's last sent fix, not this tick's result: a fix skipped as
        // too early still leaves the status active once an earlier one went out.
        self->setStatus(
            sharer->lastSent() ? PositionShareStatus::active : PositionShareStatus::waiting);
    } catch (...) {
        const QString text = errorMessage(std::current_exception());
        if (self)
            self->setStatus(PositionShareStatus::error, text);
    }
}

void PositionService::setStatus(PositionShareStatus status, std::optional<QString> error)
{
    if (m_disposed)
        return;
    m_status = status;
    // A call without a text clears the previous error, and both fields are set before listeners of
    // changed() read them.
    m_error = std::move(error);
    Q_EMIT changed();
}

} // namespace korvane
