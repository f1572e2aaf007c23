#pragma once

#include "core/common/public_broker.h"
#include "data/database/channels_table.h"

#include "korvane_app_export.h"

#include "meshtastic/config.pb.h"
#include "meshtastic/module_config.pb.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

// The broker connection the MQTT client proxy runs for the radio, derived from the radio's MQTT
// module settings, its channel rows and its LoRa preset. An immutable value: equal when all seven
// fields are equal (topics in order). It holds the broker password, so it is never written out
// whole: description() is what the journal shows.
class KORVANE_APP_EXPORT MqttProxyConfig {
public:
    struct Fields {
        // The broker host name; for WebSocket the whole address: "ws" or "wss", "://", host, path.
        QString host {};
        int port = 0;
        bool tls = false;
        bool webSocket = false;
        // Empty: the CONNECT carries no credentials.
        QString username {};
        QString password {};
        // Topic filters, subscribed in this order.
        QStringList topics {};

        bool operator==(const Fields&) const = default;
    };

    MqttProxyConfig() = default;
    explicit MqttProxyConfig(Fields fields)
        : m_fields(std::move(fields))
    {
    }

    const QString& host() const { return m_fields.host; }
    int port() const { return m_fields.port; }
    bool tls() const { return m_fields.tls; }
    bool webSocket() const { return m_fields.webSocket; }
    const QString& username() const { return m_fields.username; }
    const QString& password() const { return m_fields.password; }
    const QStringList& topics() const { return m_fields.topics; }
    const Fields& fields() const { return m_fields; }

    // "host:port", followed by " TLS" when TLS is on. Never the credentials.
    QString description() const;

    bool operator==(const MqttProxyConfig&) const = default;

    // Whether the radio hands its MQTT traffic to the application: the module and its
    // proxy-to-client switch are both on.
    static bool wanted(const meshtastic::ModuleConfig_MQTTConfig& mqtt);

    // The connection for the radio's MQTT settings, its channel rows in index order and its LoRa
    // configuration (none when not known). An empty address means the public broker with its
    // shared account (the build's unless another is given). Channel names that hold "+", "#" or
    // "/", and roots that hold "+" or "#", give no topic filter: they would subscribe to other
    // channels' traffic.
    static MqttProxyConfig from(const meshtastic::ModuleConfig_MQTTConfig& mqtt,
        const QList<MeshChannel>& channels,
        const std::optional<meshtastic::Config_LoRaConfig>& lora,
        const PublicBroker& publicBroker = PublicBroker::fromBuild());

private:
    Fields m_fields;
};

KORVANE_APP_EXPORT size_t qHash(const MqttProxyConfig& config, size_t seed = 0);

} // namespace korvane
