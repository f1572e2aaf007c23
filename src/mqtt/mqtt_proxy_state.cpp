#include "mqtt/mqtt_proxy_state.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString mqttProxyStateName(MqttProxyState state)
{
    switch (state) {
    case MqttProxyState::inactive:
        return u"inactive"_s;
    case MqttProxyState::connecting:
        return u"connecting"_s;
    case MqttProxyState::connected:
        return u"connected"_s;
    case MqttProxyState::reconnecting:
        return u"reconnecting"_s;
    case MqttProxyState::failed:
        return u"failed"_s;
    }
    return {};
}

} // namespace korvane
