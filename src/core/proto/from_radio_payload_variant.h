#pragma once

#include "core/proto/oneof_case.h"
#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

namespace korvane::proto {

// The member a FromRadio carries; tag n (2 to 19) is position n-2. The journal names a FromRadio it
// has no words of its own for by this value's name.
enum class FromRadio_PayloadVariant {
    packet,
    myInfo,
    nodeInfo,
    config,
    logRecord,
    configCompleteId,
    rebooted,
    moduleConfig,
    channel,
    queueStatus,
    xmodemPacket,
    metadata,
    mqttClientProxyMessage,
    fileInfo,
    clientNotification,
    deviceuiConfig,
    lockdownStatus,
    regionPresets,
    notSet,
};

template <> struct OneofCaseTraits<FromRadio_PayloadVariant> {
    using Message = meshtastic::FromRadio;
    static constexpr const char* oneof = "payload_variant";
};

KORVANE_APP_EXPORT FromRadio_PayloadVariant whichPayloadVariant(
    const meshtastic::FromRadio& fromRadio);

} // namespace korvane::proto
