#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace korvane::test {

// A WebSocket server written at the frame level on 127.0.0.1, for what QWebSocketServer cannot
// do: see the client's pings, leave them unanswered, hold the handshake, or stop in the middle of
// a frame. Accepts any number of connections; the newest is the one sends and closes act on.
class WebSocketPeer : public QObject {
    Q_OBJECT

public:
    explicit WebSocketPeer(QObject* parent = nullptr);
    ~WebSocketPeer() override;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }

    // Answer pings with pongs (on by default).
    void setAnswerPings(bool answer) { m_answerPings = answer; }
    // Leave handshakes unanswered (off by default).
    void setHoldHandshake(bool hold) { m_holdHandshake = hold; }

    // Connections accepted, and how many finished the handshake.
    int connections() const { return int(m_peers.size()); }
    int openConnections() const;
    // Ping frames received on every connection.
    int pings() const { return m_pings; }
    // The request target of each handshake ("/ws?history=1").
    const QList<QByteArray>& targets() const { return m_targets; }

    void sendText(const QByteArray& payload);
    void sendBinary(const QByteArray& payload);
    // A text frame whose header announces the whole payload but of which only the first
    // `bytes` go out, then the connection closes.
    void sendTextCutAfter(const QByteArray& payload, qsizetype bytes);
    // Drops the newest connection without a close frame.
    void dropConnection();

Q_SIGNALS:
    void changed();

private:
    struct Peer;
    void onNewConnection();
    void onReadyRead(Peer& peer);
    static QByteArray frame(quint8 opcode, const QByteArray& payload);
    QTcpSocket* newest() const;

    QTcpServer m_server;
    QList<Peer*> m_peers;
    QList<QByteArray> m_targets;
    int m_pings = 0;
    bool m_answerPings = true;
    bool m_holdHandshake = false;
};

} // namespace korvane::test
