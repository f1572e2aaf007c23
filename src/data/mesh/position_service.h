#pragma once

#include "core/async/clock.h"
#include "data/mesh/position_fix.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace korvane {

class LocationService;
class PositionSharer;

// How position sharing is going, in the order the sharing screen lists them.
enum class PositionShareStatus { waiting, active, noPermission, serviceOff, error };

// Feeds the computer's location to a PositionSharer: checks the location service and the
// permission once at start (asking once when refused), then takes a fix at once and every third
// of the sharing interval, never more often than once a minute. The status says whether fixes
// reach the radio; `changed` is emitted after every status change, never after dispose(). A fix
// still being taken when the service is disposed ends silently.
//
// UI thread; timers on the injected clock.
class KORVANE_APP_EXPORT PositionService : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds minPeriod { 60 };

    // `location` null: no location source on this machine (serviceOff).
    PositionService(std::shared_ptr<PositionSharer> sharer, LocationService* location, Clock& clock,
        std::chrono::seconds interval, QObject* parent = nullptr);
    ~PositionService() override;

    // A third of `interval`, but not under a minute.
    static std::chrono::milliseconds periodOf(std::chrono::seconds interval);

    PositionShareStatus status() const { return m_status; }
    // The text of the last failure; none unless the status is error.
    const std::optional<QString>& error() const { return m_error; }
    // When the sharer last sent a fix of this service; none before.
    const std::optional<QDateTime>& lastSentAt() const { return m_lastSentAt; }
    std::chrono::milliseconds period() const { return periodOf(m_interval); }
    bool isDisposed() const { return m_disposed; }

    // Checks the permission, then takes the first fix and starts the periodic ones.
    void start();
    void dispose();

    // The fix of a location reading taken at `time`: an altitude of exactly 0 counts as none.
    static PositionFix fixOf(
        double latitude, double longitude, std::optional<double> altitude, const QDateTime& time);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> run();
    QCoro::Task<bool> checkPermission();
    QCoro::Task<void> tick();
    void setStatus(PositionShareStatus status, std::optional<QString> error = std::nullopt);

    std::shared_ptr<PositionSharer> m_sharer;
    LocationService* m_location;
    Clock& m_clock;
    std::chrono::seconds m_interval;
    PositionShareStatus m_status = PositionShareStatus::waiting;
    std::optional<QString> m_error;
    std::optional<QDateTime> m_lastSentAt;
    TimerPtr m_timer;
    bool m_disposed = false;
};

} // namespace korvane
