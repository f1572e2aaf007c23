#pragma once

#include "core/proto/oneof_case.h"
#include "korvane_app_export.h"

#include "meshtastic/config.pb.h"

namespace korvane::proto {

// The section a Config carries. The names form the configuration-cache keys ("config.lora") and
// the journal texts; the position equals the number of the admin request type for the section.
enum class Config_PayloadVariant {
    device,
    position,
    power,
    network,
    display,
    lora,
    bluetooth,
    security,
    sessionkey,
    deviceUi,
    notSet,
};

template <> struct OneofCaseTraits<Config_PayloadVariant> {
    using Message = meshtastic::Config;
    static constexpr const char* oneof = "payload_variant";
};

KORVANE_APP_EXPORT Config_PayloadVariant whichPayloadVariant(const meshtastic::Config& config);

} // namespace korvane::proto
