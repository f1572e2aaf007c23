/*
 * Tells which section of a ModuleConfig is set, through the shared whichCase template.
 */
#include "core/proto/module_config_payload_variant.h"

namespace korvane::proto {

ModuleConfig_PayloadVariant whichPayloadVariant(const meshtastic::ModuleConfig& moduleConfig)
{
    return whichCase<ModuleConfig_PayloadVariant>(moduleConfig);
}

} // namespace korvane::proto
