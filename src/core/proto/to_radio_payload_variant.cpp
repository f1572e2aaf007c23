/*
 * Delegates to whichCase, which reads only the oneof, not the member's content.
 */
#include "core/proto/to_radio_payload_variant.h"

namespace korvane::proto {

ToRadio_PayloadVariant whichPayloadVariant(const meshtastic::ToRadio& toRadio)
{
    return whichCase<ToRadio_PayloadVariant>(toRadio);
}

} // namespace korvane::proto
