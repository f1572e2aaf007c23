#pragma once

#include "core/proto/oneof_case.h"
#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

namespace korvane::proto {

// Whether a MeshPacket carries its payload decoded or still encrypted.
enum class MeshPacket_PayloadVariant {
    decoded,
    encrypted,
    notSet,
};

template <> struct OneofCaseTraits<MeshPacket_PayloadVariant> {
    using Message = meshtastic::MeshPacket;
    static constexpr const char* oneof = "payload_variant";
};

KORVANE_APP_EXPORT MeshPacket_PayloadVariant whichPayloadVariant(
    const meshtastic::MeshPacket& packet);

} // namespace korvane::proto
