#pragma once

#include "mqtt/mqtt_downlink.h"

#include "korvane_app_export.h"

#include <QByteArray>
#include <QStringView>

#include <optional>

namespace korvane {

// Decides which broker messages the MQTT client proxy hands down to the radio. The radio already
// has what its own gateway published, and must not take a message that another gateway
// publishes in the own node's name; everything it cannot judge (undecodable bodies, foreign
// formats) goes through, since the radio checks packets itself. Pure and thread-agnostic.
class KORVANE_APP_EXPORT MqttDownlinkFilter {
public:
    // The verdict on one message of `topic` with `payload`; without an own node number nothing is
    // judged forged or an echo.
    static MqttDownlink decide(
        QStringView topic, const QByteArray& payload, std::optional<quint32> ownNum);
};

} // namespace korvane
