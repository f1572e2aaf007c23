#pragma once

#include "core/proto/oneof_case.h"
#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

namespace korvane::proto {

// Whether a relayed MQTT message carries its body as bytes or as text.
enum class MqttClientProxyMessage_PayloadVariant {
    data,
    text,
    notSet,
};

template <> struct OneofCaseTraits<MqttClientProxyMessage_PayloadVariant> {
    using Message = meshtastic::MqttClientProxyMessage;
    static constexpr const char* oneof = "payload_variant";
};

KORVANE_APP_EXPORT MqttClientProxyMessage_PayloadVariant whichPayloadVariant(
    const meshtastic::MqttClientProxyMessage& message);

} // namespace korvane::proto
