#pragma once

#include "core/async/clock.h"
#include "mqtt/mqtt_inbound_message.h"
#include "mqtt/mqtt_proxy_config.h"
#include "mqtt/mqtt_rejected.h"

#include "korvane_app_export.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace korvane {

class PahoClient;

// One MQTT 3.1.1 connection to a broker over TCP, TLS, WebSocket or WebSocket over TLS, on the
// Paho asynchronous client (see PahoClient for how its threads are kept off the UI thread). TLS
// always checks the server's certificate and host name, against the system trust store unless
// another one is set (tests use a private CA).
//
// Lives on the UI thread; every signal and every resumed call runs there. A client replaced by
// connect() or ended by disconnect() is silenced at once: nothing it reports afterwards reaches
// this object, and a call still waiting on it ends with an error.
//
// Note: this class declares connect() and disconnect(); inside it, write QObject::connect and
// QObject::disconnect for signal connections.
class KORVANE_APP_EXPORT MqttClientLink : public QObject {
    Q_OBJECT

public:
    static constexpr int keepAliveSeconds = 60;
    static constexpr int connectTimeoutSeconds = 10;
    // How long a subscription may wait for the broker's answer.
    static constexpr std::chrono::seconds subscribeTimeout { 10 };

    explicit MqttClientLink(Clock& clock = Clock::system(), QObject* parent = nullptr);
    // Disconnects the current client.
    ~MqttClientLink() override;

    // A PEM file of the certificates TLS trusts instead of the system's trust store; empty for
    // the system's. Applies from the next connect().
    void setTrustStore(const QString& path) { m_trustStore = path; }
    const QString& trustStore() const { return m_trustStore; }

    // "KorvaneMeshMqttProxy-", the own number as 8 lower-case hexadecimal digits ("unknown"
    // without one), "-" and 4 hexadecimal digits from the system's secure random source.
    static QString clientId(std::optional<quint32> ownNum);

    // The refusal for a CONNACK return code; any code outside 1 to 5 (no answer, time-out, a
    // network or TLS failure) means the broker could not be reached.
    static MqttRejected rejected(int returnCode);

    // The Paho server address of a configuration: "tcp://", "ssl://", "ws://" or "wss://", the
    // host, ":", the port and for WebSocket the path.
    static QString serverUri(const MqttProxyConfig& config);

    // Ends any previous client, then connects a new one with a clean session, MQTT 3.1.1, a
    // keep-alive of 60 seconds and a connect time-out of 10 seconds. Raises MqttRejected when
    // the broker refuses or cannot be reached, Error when the client cannot start or the link
    // moves on (disconnect(), another connect()) before it is connected.
    QCoro::Task<void> connect(MqttProxyConfig config, QString clientId);
    // Subscribes every topic in order at QoS 1 and completes when the broker has granted them.
    // Without a client it does nothing; raises Error when the client is not connected, the broker
    // refuses a topic, does not answer in time or the connection drops meanwhile.
    QCoro::Task<void> subscribe(QStringList topics);
    // Publishes at QoS 1 with the retain flag while connected; otherwise does nothing.
    void publish(const QString& topic, const QByteArray& payload, bool retained);
    // Silences and forgets the current client and disconnects it in the background; errors are
    // ignored. No `lost` follows.
    void disconnect();

    bool hasClient() const { return m_client != nullptr; }
    bool isConnected() const;

Q_SIGNALS:
    // A PUBLISH the broker delivered to the current client.
    void inbound(const korvane::MqttInboundMessage& message);
    // The current client's connection dropped without a local disconnect.
    void lost();

private:
    struct Client;
    struct ConnectOutcome;
    struct SubscribeOutcome;

    void onConnected(quint64 serial);
    void onConnectFailed(quint64 serial, int code);
    void onSubscribed(quint64 serial, const QList<int>& granted);
    void onSubscribeFailed(quint64 serial, int code);
    void onLost(quint64 serial);
    void onInbound(quint64 serial, const MqttInboundMessage& message);
    Client* current(quint64 serial) const;

    Clock& m_clock;
    QString m_trustStore;
    std::unique_ptr<Client> m_client;
    quint64 m_serial = 0;
    bool m_closedByProxy = false;
};

} // namespace korvane
