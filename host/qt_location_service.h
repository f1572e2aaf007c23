#pragma once

#include "core/platform/location_service.h"

#include <QPointer>

#include <chrono>
#include <functional>

class QGeoPositionInfoSource;

namespace korvane {

// The computer's location through Qt Positioning: the default position source of the installed
// plugins (GeoClue on Linux, counted only while its daemon is on the system bus) unless a test
// gives its own. Without any source the service is
// unavailable with the text of switched-off location services; a source that reports that it is
// closed or refused turns it unavailable too. Linux asks no permission: access counts as granted
// until a source refuses it. Each reading waits at most fixTimeLimit. Runs on the UI thread.
class QtLocationService final : public LocationService {
    Q_OBJECT

public:
    using SourceFactory = std::function<QGeoPositionInfoSource*(QObject* parent)>;
    static constexpr std::chrono::seconds fixTimeLimit { 30 };

    explicit QtLocationService(SourceFactory makeSource = {}, QObject* parent = nullptr);
    ~QtLocationService() override;

    bool isServiceEnabled() const override;
    LocationPermission permission() const override { return m_permission; }
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<LocationReading> currentPosition() override;

private:
    QPointer<QGeoPositionInfoSource> m_source;
    LocationPermission m_permission = LocationPermission::Granted;
    bool m_closed = false;
};

} // namespace korvane
