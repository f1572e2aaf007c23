/*
 * Reads the reason by field number through wireEnumNumber, so an unlisted number survives as a
 * cast value.
 */
#include "core/proto/routing_error.h"

#include "core/proto/wire_enum.h"

namespace korvane::proto {

meshtastic::Routing_Error routingError(const meshtastic::Routing& routing)
{
    return static_cast<meshtastic::Routing_Error>(
        wireEnumNumber(routing, meshtastic::Routing::kErrorReasonFieldNumber));
}

} // namespace korvane::proto
