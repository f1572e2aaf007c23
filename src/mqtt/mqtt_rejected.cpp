#include "mqtt/mqtt_rejected.h"

namespace korvane {

MqttRejected::MqttRejected(QString message, bool fatal)
    : Error(std::move(message))
    , m_fatal(fatal)
{
}

MqttRejected::~MqttRejected() = default;

} // namespace korvane
