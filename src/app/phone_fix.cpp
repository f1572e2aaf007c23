/*
 * Takes one location reading and returns it as a position fix, asking for permission first where
 * needed and raising an error when the service or the access is missing.
 */
#include "app/phone_fix.h"

#include "core/platform/location_service.h"
#include "core/platform/platform_error.h"
#include "data/mesh/position_service.h"

#include <QPointer>

namespace korvane {

QCoro::Task<PositionFix> phoneFix(LocationService* location, Clock& clock)
{
    // The service may be destroyed while the coroutine is suspended, which this pointer reveals;
    // `clock` is a plain reference and must outlive the task.
    const QPointer<LocationService> service(location);
    if (!service || !service->isServiceEnabled())
        throw PlatformError(LocationService::serviceOffText.toString());
    LocationPermission permission = service->permission();
    // Only Denied leads to a question; a final refusal falls through to the error below.
    if (permission == LocationPermission::Denied) {
        QCoro::Task<LocationPermission> asking = service->requestPermission();
        permission = co_await std::move(asking);
    }
    if (permission != LocationPermission::Granted)
        throw PlatformError(LocationService::noAccessText.toString());
    // The host's services live for the whole run; one that went meanwhile reads as switched off.
    if (!service)
        throw PlatformError(LocationService::serviceOffText.toString());
    QCoro::Task<LocationReading> reading = service->currentPosition();
    const LocationReading position = co_await std::move(reading);
    co_return PositionService::fixOf(
        position.latitude, position.longitude, position.altitude, clock.now());
}

} // namespace korvane
