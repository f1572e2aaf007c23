#pragma once

#include "korvane_app_export.h"

#include <QString>

namespace korvane {

// The verdict on one broker message: may it go down to the radio, and if not, why not.
enum class MqttDownlink {
    forward, // goes to the radio
    status, // a gateway status topic, of no use to the radio
    forgedSender, // claims to come from the own node but another gateway published it
    ownUplinkEcho, // the own node's gateway published it for another node: the radio has it
    noPayload, // an envelope whose packet carries nothing
};

// The value's name, e.g. "ownUplinkEcho".
KORVANE_APP_EXPORT QString mqttDownlinkName(MqttDownlink verdict);

} // namespace korvane
