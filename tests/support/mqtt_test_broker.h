#pragma once

#include "mqtt/mqtt_proxy_config.h"

#include <QString>

#include <optional>

namespace korvane::test {

// The shared mosquitto of the test run (tests/support/services/40-mosquitto.sh): its ports and
// test CA from the environment. Suites skip when it is absent (a test binary run by hand).
struct MqttTestBroker {
    enum class Transport { tcp, tls, webSocket, webSocketTls, tlsOtherName };

    quint16 plainPort = 0;
    quint16 tlsPort = 0;
    quint16 webSocketPort = 0;
    quint16 webSocketTlsPort = 0;
    quint16 otherNamePort = 0;
    QString caFile;

    // Nothing when the environment does not name a broker.
    static std::optional<MqttTestBroker> fromEnvironment();

    // A configuration for `transport` on localhost without credentials, with `topics`.
    MqttProxyConfig config(Transport transport, QStringList topics = {}) const;
};

// "tcp", "tls", "ws", "wss", "tls-other-name", for test names.
QString transportName(MqttTestBroker::Transport transport);

} // namespace korvane::test
