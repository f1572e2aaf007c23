/*
 * Delegates to whichCase; a Telemetry with no member set gives notSet.
 */
#include "core/proto/telemetry_variant.h"

namespace korvane::proto {

Telemetry_Variant whichVariant(const meshtastic::Telemetry& telemetry)
{
    return whichCase<Telemetry_Variant>(telemetry);
}

} // namespace korvane::proto
