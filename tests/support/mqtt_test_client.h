#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpSocket>

namespace korvane::test {

// A bare MQTT 3.1.1 client on a plain loopback socket, for watching and feeding a broker from a
// test: anonymous CONNECT with a clean session, SUBSCRIBE at QoS 0, PUBLISH at QoS 0. It runs on
// the test's event loop, apart from the Paho library whose shared network thread polls with a
// one-second period, so a second Paho client in the process waits seconds for its connection.
class MqttTestClient : public QObject {
    Q_OBJECT

public:
    // One PUBLISH the broker delivered.
    struct Message {
        QString topic;
        QByteArray payload;
        bool retained = false;
    };

    explicit MqttTestClient(QObject* parent = nullptr);
    ~MqttTestClient() override;

    // Connects to the broker on 127.0.0.1:`port` and waits for its CONNACK; false when it
    // refuses or does not answer within a few seconds.
    bool connectTo(quint16 port);
    // Subscribes `topic` at QoS 0 and waits for the SUBACK.
    bool subscribe(const QString& topic);
    void publish(const QString& topic, const QByteArray& payload, bool retained = false);

    const QList<Message>& received() const { return m_received; }

private:
    void onReadable();
    void write(quint8 header, const QByteArray& body);

    QTcpSocket m_socket;
    QByteArray m_buffer;
    QList<Message> m_received;
    int m_connack = -1;
    quint16 m_nextId = 1;
    QList<quint16> m_subacks;
};

} // namespace korvane::test
