/*
 * Instantiates the shared whichCase() lookup for AdminMessage, in this one source file.
 */
#include "core/proto/admin_message_payload_variant.h"

namespace korvane::proto {

AdminMessage_PayloadVariant whichPayloadVariant(const meshtastic::AdminMessage& admin)
{
    return whichCase<AdminMessage_PayloadVariant>(admin);
}

} // namespace korvane::proto
