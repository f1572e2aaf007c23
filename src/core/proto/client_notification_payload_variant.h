#pragma once

#include "core/proto/oneof_case.h"
#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

namespace korvane::proto {

// The key-related notice a ClientNotification carries besides its plain text, if any.
enum class ClientNotification_PayloadVariant {
    keyVerificationNumberInform,
    keyVerificationNumberRequest,
    keyVerificationFinal,
    duplicatedPublicKey,
    lowEntropyKey,
    notSet,
};

template <> struct OneofCaseTraits<ClientNotification_PayloadVariant> {
    using Message = meshtastic::ClientNotification;
    static constexpr const char* oneof = "payload_variant";
};

KORVANE_APP_EXPORT ClientNotification_PayloadVariant whichPayloadVariant(
    const meshtastic::ClientNotification& notification);

} // namespace korvane::proto
