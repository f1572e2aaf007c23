#pragma once

#include "core/proto/oneof_case.h"
#include "korvane_app_export.h"

#include "meshtastic/module_config.pb.h"

namespace korvane::proto {

// The section a ModuleConfig carries. The names form the configuration-cache keys ("module.mqtt")
// and the journal texts; the position equals the number of the admin module-config request type
// for the section.
enum class ModuleConfig_PayloadVariant {
    mqtt,
    serial,
    externalNotification,
    storeForward,
    rangeTest,
    telemetry,
    cannedMessage,
    audio,
    remoteHardware,
    neighborInfo,
    ambientLighting,
    detectionSensor,
    paxcounter,
    statusmessage,
    trafficManagement,
    tak,
    meshBeacon,
    notSet,
};

template <> struct OneofCaseTraits<ModuleConfig_PayloadVariant> {
    using Message = meshtastic::ModuleConfig;
    static constexpr const char* oneof = "payload_variant";
};

KORVANE_APP_EXPORT ModuleConfig_PayloadVariant whichPayloadVariant(
    const meshtastic::ModuleConfig& moduleConfig);

} // namespace korvane::proto
