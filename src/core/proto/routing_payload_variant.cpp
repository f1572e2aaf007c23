/*
 * Delegates to whichCase, so the enumerator is the set member's rank by tag.
 */
#include "core/proto/routing_payload_variant.h"

namespace korvane::proto {

Routing_PayloadVariant whichPayloadVariant(const meshtastic::Routing& routing)
{
    return whichCase<Routing_PayloadVariant>(routing);
}

} // namespace korvane::proto
