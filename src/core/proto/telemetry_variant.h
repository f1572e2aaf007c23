#pragma once

#include "core/proto/oneof_case.h"
#include "korvane_app_export.h"

#include "meshtastic/telemetry.pb.h"

namespace korvane::proto {

// The kind of measurements a Telemetry carries; the name is stored as the kind of each sample.
enum class Telemetry_Variant {
    deviceMetrics,
    environmentMetrics,
    airQualityMetrics,
    powerMetrics,
    localStats,
    healthMetrics,
    hostMetrics,
    trafficManagementStats,
    soilWaterMetrics,
    notSet,
};

template <> struct OneofCaseTraits<Telemetry_Variant> {
    using Message = meshtastic::Telemetry;
    static constexpr const char* oneof = "variant";
};

KORVANE_APP_EXPORT Telemetry_Variant whichVariant(const meshtastic::Telemetry& telemetry);

} // namespace korvane::proto
