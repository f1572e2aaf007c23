/*
 * Reports which key-related notice a ClientNotification carries by instantiating the shared
 * whichCase() lookup.
 */
#include "core/proto/client_notification_payload_variant.h"

namespace korvane::proto {

ClientNotification_PayloadVariant whichPayloadVariant(
    const meshtastic::ClientNotification& notification)
{
    return whichCase<ClientNotification_PayloadVariant>(notification);
}

} // namespace korvane::proto
