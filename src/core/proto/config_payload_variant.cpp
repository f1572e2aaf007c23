/*
 * Reports a Config's section by instantiating the shared whichCase() lookup.
 */
#include "core/proto/config_payload_variant.h"

namespace korvane::proto {

Config_PayloadVariant whichPayloadVariant(const meshtastic::Config& config)
{
    return whichCase<Config_PayloadVariant>(config);
}

} // namespace korvane::proto
