#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;

namespace korvane::test {

// A scripted MQTT broker on 127.0.0.1 for the cases a real broker will not play on demand: it
// reads each CONNECT, records it and answers with the CONNACK return code it was given (closing
// the connection after a refusal), or stays silent so that a connect never completes. It speaks
// nothing beyond CONNECT.
class MqttBrokerStandIn : public QObject {
    Q_OBJECT

public:
    // What a CONNECT carried.
    struct Connect {
        QString clientId;
        std::optional<QString> username;
        std::optional<QByteArray> password;
        bool cleanSession = false;
        int keepAlive = 0;
        int protocolLevel = 0;
    };

    // Listens on a free port; answers with return code 0 until told otherwise.
    explicit MqttBrokerStandIn(QObject* parent = nullptr);
    ~MqttBrokerStandIn() override;

    quint16 port() const { return m_server.serverPort(); }
    // Answer every CONNECT with `returnCode` (0 accepts).
    void setReturnCode(int returnCode)
    {
        m_returnCode = returnCode;
        m_silent = false;
    }
    // Read CONNECTs but never answer.
    void setSilent() { m_silent = true; }

    const QList<Connect>& connects() const { return m_connects; }
    int connectionsAccepted() const { return m_accepted; }
    int connectionsClosed() const { return m_closed; }

Q_SIGNALS:
    void connectReceived();
    void connectionClosed();

private:
    struct Connection;

    void accept();
    void onReadable(Connection& connection);

    QTcpServer m_server;
    std::vector<std::unique_ptr<Connection>> m_connections;
    int m_returnCode = 0;
    bool m_silent = false;
    QList<Connect> m_connects;
    int m_accepted = 0;
    int m_closed = 0;
};

} // namespace korvane::test
