/*
 * Reports the member a FromRadio carries by instantiating the shared whichCase() lookup.
 */
#include "core/proto/from_radio_payload_variant.h"

namespace korvane::proto {

FromRadio_PayloadVariant whichPayloadVariant(const meshtastic::FromRadio& fromRadio)
{
    return whichCase<FromRadio_PayloadVariant>(fromRadio);
}

} // namespace korvane::proto
