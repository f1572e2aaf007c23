/*
 * Tells whether a proxied MQTT message holds data or text, through the shared whichCase template.
 */
#include "core/proto/mqtt_client_proxy_message_payload_variant.h"

namespace korvane::proto {

MqttClientProxyMessage_PayloadVariant whichPayloadVariant(
    const meshtastic::MqttClientProxyMessage& message)
{
    return whichCase<MqttClientProxyMessage_PayloadVariant>(message);
}

} // namespace korvane::proto
