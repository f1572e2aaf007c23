#pragma once

#include "core/proto/oneof_case.h"
#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

namespace korvane::proto {

// The member a ToRadio carries; every ToRadio the application writes holds exactly one.
enum class ToRadio_PayloadVariant {
    packet,
    wantConfigId,
    disconnect,
    xmodemPacket,
    mqttClientProxyMessage,
    heartbeat,
    notSet,
};

template <> struct OneofCaseTraits<ToRadio_PayloadVariant> {
    using Message = meshtastic::ToRadio;
    static constexpr const char* oneof = "payload_variant";
};

KORVANE_APP_EXPORT ToRadio_PayloadVariant whichPayloadVariant(const meshtastic::ToRadio& toRadio);

} // namespace korvane::proto
