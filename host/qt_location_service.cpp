/*
 * Turns the signals of a Qt position source into one awaited answer per request. currentPosition()
 * checks the service and the permission, ties the source's signals and a backup timer to one local
 * wait, then asks for a single update and suspends. The outcome is either a position, which
 * becomes a LocationReading, or an error, which becomes a PlatformError and may also change the
 * permission or the closed flag that later calls check first.
 */
#include "host/qt_location_service.h"

#include "core/platform/platform_error.h"
#include "core/transport/pending_wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGeoPositionInfoSource>
#include <QTimer>

#include <variant>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    QString notDeterminedText()
    {
        return u"местоположение не определено: источник не ответил вовремя"_s;
    }

    // GeoClue's source is created even when no GeoClue daemon runs, and then only ever times
    // out; without the daemon on the system bus there is no location service at all.
    bool geoClueReachable()
    {
        const QString name = u"org.freedesktop.GeoClue2"_s;
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected() || !bus.interface())
            return false;
        if (bus.interface()->isServiceRegistered(name).value())
            return true;
        // A daemon that is not running still counts if the bus can start it on demand.
        return bus.interface()->activatableServiceNames().value().contains(name);
    }

    QGeoPositionInfoSource* defaultSource(QObject* parent)
    {
        QGeoPositionInfoSource* source = QGeoPositionInfoSource::createDefaultSource(parent);
        // Only the GeoClue source needs the bus check; a source of another name is kept as
        // created.
        if (source && source->sourceName() == u"geoclue2"_s && !geoClueReachable()) {
            delete source;
            return nullptr;
        }
        return source;
    }

} // namespace

QtLocationService::QtLocationService(SourceFactory makeSource, QObject* parent)
    : LocationService(parent)
    , m_source(makeSource ? makeSource(this) : defaultSource(this))
{
    if (!m_source)
        setUnavailable(serviceOffText.toString());
}

QtLocationService::~QtLocationService() = default;

// Turns false by itself when the source is destroyed, because m_source is a guarded pointer.
// m_closed is never reset, so a source that reported itself closed is not asked again.
bool QtLocationService::isServiceEnabled() const { return m_source && !m_closed; }

QCoro::Task<LocationPermission> QtLocationService::requestPermission() { co_return m_permission; }

QCoro::Task<LocationReading> QtLocationService::currentPosition()
{
    if (!isServiceEnabled())
        throw PlatformError(serviceOffText.toString());
    if (m_permission != LocationPermission::Granted)
        throw PlatformError(noAccessText.toString());

    using Outcome = std::variant<QGeoPositionInfo, QGeoPositionInfoSource::Error>;
    // The lambdas below hold a reference to this local, so each is connected with its context
    // object, whose destruction drops the connections and the timer call.
    PendingWait<Outcome> wait;
    QGeoPositionInfoSource* source = m_source;
    connect(source, &QGeoPositionInfoSource::positionUpdated, wait.context(),
        [&wait](const QGeoPositionInfo& info) { wait.settle(info); });
    connect(source, &QGeoPositionInfoSource::errorOccurred, wait.context(),
        [&wait](QGeoPositionInfoSource::Error error) { wait.settle(error); });
    // The source's own time limit should end the wait; this one covers a source that never
    // answers at all, or that goes away with the service.
    connect(source, &QObject::destroyed, wait.context(),
        [&wait] { wait.settle(QGeoPositionInfoSource::ClosedError); });
    // Fires after 30 + 5 = 35 seconds, which gives the source's own 30-second timeout time to
    // report first.
    QTimer::singleShot(fixTimeLimit + std::chrono::seconds(5), wait.context(),
        [&wait] { wait.settle(QGeoPositionInfoSource::UpdateTimeoutError); });
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(fixTimeLimit);
    // Asked only after the connections exist, so an answer given at once is not lost. The limit is
    // passed in milliseconds: 30000.
    source->requestUpdate(int(limit.count()));
    // The service can be deleted while the coroutine is suspended, so its flags are changed after
    // the wait only if this guard is still set.
    QPointer<QtLocationService> self(this);
    const Outcome outcome = co_await wait;

    if (const auto* error = std::get_if<QGeoPositionInfoSource::Error>(&outcome)) {
        switch (*error) {
        case QGeoPositionInfoSource::AccessError:
            // Later calls then fail at the permission check without asking the source.
            if (self)
                m_permission = LocationPermission::Denied;
            throw PlatformError(noAccessText.toString());
        case QGeoPositionInfoSource::ClosedError:
        case QGeoPositionInfoSource::UnknownSourceError:
            if (self) {
                m_closed = true;
                setUnavailable(serviceOffText.toString());
            }
            throw PlatformError(serviceOffText.toString());
        // A timeout leaves the service available, so the next call may try again.
        default:
            throw PlatformError(notDeterminedText());
        }
    }
    const QGeoPositionInfo& info = std::get<QGeoPositionInfo>(outcome);
    const QGeoCoordinate coordinate = info.coordinate();
    if (!coordinate.isValid())
        throw PlatformError(notDeterminedText());
    LocationReading reading;
    reading.latitude = coordinate.latitude();
    reading.longitude = coordinate.longitude();
    // A two-dimensional fix has no altitude, so the field keeps its initial value.
    if (coordinate.type() == QGeoCoordinate::Coordinate3D)
        reading.altitude = coordinate.altitude();
    reading.time = info.timestamp().isValid() ? info.timestamp() : QDateTime::currentDateTime();
    co_return reading;
}

} // namespace korvane
