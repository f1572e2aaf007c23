#include "fake_location_service.h"

#include "core/platform/platform_error.h"

namespace korvane::test {

FakeLocationService::~FakeLocationService() = default;

QCoro::Task<LocationPermission> FakeLocationService::requestPermission()
{
    currentPermission = answer;
    co_return answer;
}

QCoro::Task<LocationReading> FakeLocationService::currentPosition()
{
    ++requests;
    if (!enabled)
        throw PlatformError(serviceOffText.toString());
    if (currentPermission != LocationPermission::Granted)
        throw PlatformError(noAccessText.toString());
    if (!error.isEmpty())
        throw PlatformError(error);
    co_return reading;
}

} // namespace korvane::test
