#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <functional>
#include <optional>

class QTcpSocket;

namespace korvane::test {

// A WebSocket server written at the frame level on 127.0.0.1, for what QWebSocketServer cannot
// do: see the client's pings, leave them unanswered, hold the handshake, or stop in the middle of
// a frame. Accepts any number of connections; the newest is the one sends and closes act on.
// With a plain handler it also answers ordinary HTTP requests on the same port, as a whole
// mirror service does (REST beside the feed).
class WebSocketPeer : public QObject {
    Q_OBJECT

public:
    struct PlainAnswer {
        int status = 200;
        QByteArray body;
    };
    // The answer to a plain request by its target ("/api/nodes"); none holds it until
    // answerHeld().
    using PlainHandler = std::function<std::optional<PlainAnswer>(const QByteArray& target)>;

    explicit WebSocketPeer(QObject* parent = nullptr);
    ~WebSocketPeer() override;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }

    // Answer pings with pongs (on by default).
    void setAnswerPings(bool answer) { m_answerPings = answer; }
    // Leave handshakes unanswered (off by default).
    void setHoldHandshake(bool hold) { m_holdHandshake = hold; }

    void setPlainHandler(PlainHandler handler) { m_plainHandler = std::move(handler); }
    // Answers the oldest held plain request with `answer`.
    void answerHeld(const PlainAnswer& answer);
    // The targets of the plain requests, in arrival order, and those held now.
    const QList<QByteArray>& plainTargets() const { return m_plainTargets; }
    int heldCount() const { return int(m_held.size()); }

    // WebSocket connections accepted, and how many finished the handshake.
    int connections() const;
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
    void answerPlain(QTcpSocket* socket, const PlainAnswer& answer);
    static QByteArray frame(quint8 opcode, const QByteArray& payload);
    QTcpSocket* newest() const;

    QTcpServer m_server;
    QList<Peer*> m_peers;
    QList<QByteArray> m_targets;
    PlainHandler m_plainHandler;
    QList<QByteArray> m_plainTargets;
    QList<QTcpSocket*> m_held;
    int m_pings = 0;
    bool m_answerPings = true;
    bool m_holdHandshake = false;
};

} // namespace korvane::test
