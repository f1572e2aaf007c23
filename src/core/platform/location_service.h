#pragma once

#include "core/platform/platform_service.h"

#include <QDateTime>

#include <QCoroTask>

#include <optional>

namespace korvane {

// One reading of the computer's location.
struct KORVANE_APP_EXPORT LocationReading {
    double latitude = 0;
    double longitude = 0;
    std::optional<double> altitude; // metres; absent when the source gives none
    QDateTime time; // when the source took it
};

// Whether the application may read the location.
enum class LocationPermission { Granted, Denied, DeniedForever };

// The computer's location. No location source on the machine is a state (unavailable, with the
// text of switched-off location services), not a failure of the program.
class KORVANE_APP_EXPORT LocationService : public PlatformService {
    Q_OBJECT

public:
    using PlatformService::PlatformService;
    ~LocationService() override;

    // Location services are switched on: some source can deliver a position.
    virtual bool isServiceEnabled() const = 0;
    virtual LocationPermission permission() const = 0;
    // Asks the user once; the answer.
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // The current position. Raises PlatformError "геолокация на телефоне выключена" when location
    // services are off, "нет доступа к геолокации" when access is refused, and another Russian
    // text when no position arrives in time.
    virtual QCoro::Task<LocationReading> currentPosition() = 0;

    static constexpr QStringView serviceOffText = u"геолокация на телефоне выключена";
    static constexpr QStringView noAccessText = u"нет доступа к геолокации";
};

} // namespace korvane
