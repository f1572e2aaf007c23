/*
 * Turns a downlink verdict into its enumerator's name for display or logs; a value outside the
 * enum falls past the switch and gives a null string.
 */
#include "mqtt/mqtt_downlink.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString mqttDownlinkName(MqttDownlink verdict)
{
    switch (verdict) {
    case MqttDownlink::forward:
        return u"forward"_s;
    case MqttDownlink::status:
        return u"status"_s;
    case MqttDownlink::forgedSender:
        return u"forgedSender"_s;
    case MqttDownlink::ownUplinkEcho:
        return u"ownUplinkEcho"_s;
    case MqttDownlink::noPayload:
        return u"noPayload"_s;
    }
    return {};
}

} // namespace korvane
