#pragma once

#include "core/platform/location_service.h"

namespace korvane::test {

// A location service that answers from its fields: enabled or not, the permission before and
// after the one request, and the reading (or the error text) each position request gets.
class FakeLocationService final : public LocationService {
    Q_OBJECT

public:
    using LocationService::LocationService;
    ~FakeLocationService() override;

    bool isServiceEnabled() const override { return enabled; }
    LocationPermission permission() const override { return currentPermission; }
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<LocationReading> currentPosition() override;

    bool enabled = true;
    LocationPermission currentPermission = LocationPermission::Granted;
    LocationPermission answer = LocationPermission::Granted;
    LocationReading reading;
    QString error; // non-empty: position requests fail with this text
    int requests = 0;
};

} // namespace korvane::test
