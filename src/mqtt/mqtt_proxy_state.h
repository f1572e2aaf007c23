#pragma once

#include "korvane_app_export.h"

#include <QString>

namespace korvane {

// Where the MQTT client proxy stands with its broker connection.
enum class MqttProxyState {
    inactive, // not wanted, or stopped
    connecting, // the first attempt of a configuration runs
    connected, // connected and subscribed; traffic flows both ways
    reconnecting, // a later attempt runs or waits for its retry timer
    failed, // the broker refused for good (credentials, identifier); nothing is retried
};

// The value's name, e.g. "reconnecting".
KORVANE_APP_EXPORT QString mqttProxyStateName(MqttProxyState state);

} // namespace korvane
