#include "support/mqtt_test_broker.h"

using namespace Qt::StringLiterals;

namespace korvane::test {

std::optional<MqttTestBroker> MqttTestBroker::fromEnvironment()
{
    const auto port
        = [](const char* name) { return static_cast<quint16>(qEnvironmentVariableIntValue(name)); };
    MqttTestBroker broker;
    broker.plainPort = port("KORVANE_MQTT_PORT");
    broker.tlsPort = port("KORVANE_MQTT_TLS_PORT");
    broker.webSocketPort = port("KORVANE_MQTT_WS_PORT");
    broker.webSocketTlsPort = port("KORVANE_MQTT_WSS_PORT");
    broker.otherNamePort = port("KORVANE_MQTT_OTHER_NAME_PORT");
    broker.caFile = qEnvironmentVariable("KORVANE_MQTT_CA");
    if (!broker.plainPort || !broker.tlsPort || !broker.webSocketPort || !broker.webSocketTlsPort
        || !broker.otherNamePort || broker.caFile.isEmpty())
        return std::nullopt;
    return broker;
}

MqttProxyConfig MqttTestBroker::config(Transport transport, QStringList topics) const
{
    MqttProxyConfig::Fields fields;
    fields.topics = std::move(topics);
    switch (transport) {
    case Transport::tcp:
        fields.host = u"127.0.0.1"_s;
        fields.port = plainPort;
        break;
    case Transport::tls:
        fields.host = u"localhost"_s;
        fields.port = tlsPort;
        fields.tls = true;
        break;
    case Transport::webSocket:
        fields.host = u"ws://127.0.0.1/mqtt"_s;
        fields.port = webSocketPort;
        fields.webSocket = true;
        break;
    case Transport::webSocketTls:
        fields.host = u"wss://localhost/mqtt"_s;
        fields.port = webSocketTlsPort;
        fields.webSocket = true;
        fields.tls = true;
        break;
    case Transport::tlsOtherName:
        fields.host = u"localhost"_s;
        fields.port = otherNamePort;
        fields.tls = true;
        break;
    }
    return MqttProxyConfig(std::move(fields));
}

QString transportName(MqttTestBroker::Transport transport)
{
    switch (transport) {
    case MqttTestBroker::Transport::tcp:
        return u"tcp"_s;
    case MqttTestBroker::Transport::tls:
        return u"tls"_s;
    case MqttTestBroker::Transport::webSocket:
        return u"ws"_s;
    case MqttTestBroker::Transport::webSocketTls:
        return u"wss"_s;
    case MqttTestBroker::Transport::tlsOtherName:
        return u"tls-other-name"_s;
    }
    return {};
}

} // namespace korvane::test
