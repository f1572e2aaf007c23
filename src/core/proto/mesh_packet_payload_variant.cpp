/*
 * Tells which payload member of a MeshPacket is set, through the shared whichCase template.
 */
#include "core/proto/mesh_packet_payload_variant.h"

namespace korvane::proto {

MeshPacket_PayloadVariant whichPayloadVariant(const meshtastic::MeshPacket& packet)
{
    return whichCase<MeshPacket_PayloadVariant>(packet);
}

} // namespace korvane::proto
