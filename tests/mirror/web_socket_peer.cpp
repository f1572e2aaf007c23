#include "web_socket_peer.h"

#include <QCryptographicHash>
#include <QTcpSocket>

namespace korvane::test {

struct WebSocketPeer::Peer {
    QTcpSocket* socket = nullptr;
    QByteArray buffer;
    bool open = false;
    bool plain = false;
    // The head asked for a WebSocket.
    bool upgrade = false;
};

WebSocketPeer::WebSocketPeer(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &WebSocketPeer::onNewConnection);
    m_server.listen(QHostAddress::LocalHost);
}

WebSocketPeer::~WebSocketPeer()
{
    for (Peer* peer : std::as_const(m_peers)) {
        if (peer->socket)
            peer->socket->disconnect(this);
        delete peer;
    }
}

int WebSocketPeer::connections() const
{
    // With plain requests beside the feed, a connection counts once its head asked for the
    // feed: an HTTP client may open a connection it then never uses.
    int count = 0;
    for (const Peer* peer : m_peers)
        count += m_plainHandler ? peer->upgrade : !peer->plain;
    return count;
}

int WebSocketPeer::openConnections() const
{
    int open = 0;
    for (const Peer* peer : m_peers)
        open += peer->open && peer->socket
            && peer->socket->state() == QAbstractSocket::ConnectedState;
    return open;
}

void WebSocketPeer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto* peer = new Peer { socket, {}, false, false, false };
        m_peers.append(peer);
        connect(socket, &QTcpSocket::readyRead, this, [this, peer] { onReadyRead(*peer); });
        connect(socket, &QTcpSocket::disconnected, this, [this, peer] {
            peer->open = false;
            Q_EMIT changed();
        });
        Q_EMIT changed();
    }
}

void WebSocketPeer::onReadyRead(Peer& peer)
{
    peer.buffer += peer.socket->readAll();
    if (peer.plain)
        return;
    if (!peer.open) {
        const qsizetype end = peer.buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = peer.buffer.left(end);
        const QList<QByteArray> lines = head.split('\n');
        if (m_plainHandler && !head.toLower().contains("upgrade: websocket")) {
            peer.plain = true;
            const QByteArray target = lines.first().split(' ').value(1);
            m_plainTargets.append(target);
            const std::optional<PlainAnswer> answer = m_plainHandler(target);
            if (answer)
                answerPlain(peer.socket, *answer);
            else
                m_held.append(peer.socket);
            Q_EMIT changed();
            return;
        }
        peer.upgrade = true;
        if (m_holdHandshake)
            return;
        peer.buffer.remove(0, end + 4);
        m_targets.append(lines.first().split(' ').value(1));
        QByteArray key;
        for (const QByteArray& line : lines) {
            if (line.toLower().startsWith("sec-websocket-key:"))
                key = line.mid(line.indexOf(':') + 1).trimmed();
        }
        const QByteArray accept = QCryptographicHash::hash(
            key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                                      .toBase64();
        peer.socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\nSec-WebSocket-Accept: "
            + accept + "\r\n\r\n");
        peer.open = true;
        Q_EMIT changed();
    }
    // Client frames are always masked.
    while (peer.buffer.size() >= 2) {
        const quint8 opcode = quint8(peer.buffer[0]) & 0x0f;
        quint64 length = quint8(peer.buffer[1]) & 0x7f;
        qsizetype offset = 2;
        if (length == 126) {
            if (peer.buffer.size() < 4)
                return;
            length = (quint64(quint8(peer.buffer[2])) << 8) | quint8(peer.buffer[3]);
            offset = 4;
        } else if (length == 127) {
            if (peer.buffer.size() < 10)
                return;
            length = 0;
            for (int i = 0; i < 8; ++i)
                length = (length << 8) | quint8(peer.buffer[2 + i]);
            offset = 10;
        }
        if (peer.buffer.size() < offset + 4 + qsizetype(length))
            return;
        const QByteArray mask = peer.buffer.mid(offset, 4);
        QByteArray payload = peer.buffer.mid(offset + 4, qsizetype(length));
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = char(payload[i] ^ mask[i % 4]);
        peer.buffer.remove(0, offset + 4 + qsizetype(length));
        if (opcode == 0x9) {
            ++m_pings;
            if (m_answerPings)
                peer.socket->write(frame(0xA, payload));
            Q_EMIT changed();
        } else if (opcode == 0x8) {
            peer.socket->write(frame(0x8, payload.left(2)));
            peer.socket->disconnectFromHost();
        }
    }
}

void WebSocketPeer::answerPlain(QTcpSocket* socket, const PlainAnswer& answer)
{
    socket->write("HTTP/1.1 " + QByteArray::number(answer.status)
        + " Answer\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body);
    socket->disconnectFromHost();
}

void WebSocketPeer::answerHeld(const PlainAnswer& answer)
{
    if (m_held.isEmpty())
        return;
    QTcpSocket* socket = m_held.takeFirst();
    if (socket->state() == QAbstractSocket::ConnectedState)
        answerPlain(socket, answer);
}

QByteArray WebSocketPeer::frame(quint8 opcode, const QByteArray& payload)
{
    QByteArray bytes;
    bytes.append(char(0x80 | opcode));
    const quint64 length = quint64(payload.size());
    if (length < 126) {
        bytes.append(char(length));
    } else if (length < 65536) {
        bytes.append(char(126));
        bytes.append(char(length >> 8));
        bytes.append(char(length & 0xff));
    } else {
        bytes.append(char(127));
        for (int i = 7; i >= 0; --i)
            bytes.append(char((length >> (8 * i)) & 0xff));
    }
    return bytes + payload;
}

QTcpSocket* WebSocketPeer::newest() const
{
    for (auto peer = m_peers.crbegin(); peer != m_peers.crend(); ++peer) {
        if (m_plainHandler ? (*peer)->upgrade : !(*peer)->plain)
            return (*peer)->socket;
    }
    return nullptr;
}

void WebSocketPeer::sendText(const QByteArray& payload) { newest()->write(frame(0x1, payload)); }

void WebSocketPeer::sendBinary(const QByteArray& payload) { newest()->write(frame(0x2, payload)); }

void WebSocketPeer::sendTextCutAfter(const QByteArray& payload, qsizetype bytes)
{
    const QByteArray whole = frame(0x1, payload);
    QTcpSocket* socket = newest();
    socket->write(whole.left(whole.size() - payload.size() + bytes));
    socket->flush();
    socket->disconnectFromHost();
}

void WebSocketPeer::dropConnection() { newest()->abort(); }

} // namespace korvane::test
