#include "support/mqtt_broker_stand_in.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace korvane::test {

namespace {

    // Reads an MQTT length-prefixed field at `at`; false when the packet ends first.
    bool readField(const QByteArray& packet, qsizetype& at, QByteArray& field)
    {
        if (at + 2 > packet.size())
            return false;
        const int length = (quint8(packet[at]) << 8) | quint8(packet[at + 1]);
        at += 2;
        if (at + length > packet.size())
            return false;
        field = packet.mid(at, length);
        at += length;
        return true;
    }

} // namespace

struct MqttBrokerStandIn::Connection {
    QTcpSocket* socket = nullptr;
    QByteArray buffer;
};

MqttBrokerStandIn::MqttBrokerStandIn(QObject* parent)
    : QObject(parent)
{
    QObject::connect(&m_server, &QTcpServer::newConnection, this, &MqttBrokerStandIn::accept);
    m_server.listen(QHostAddress::LocalHost, 0);
}

MqttBrokerStandIn::~MqttBrokerStandIn()
{
    for (auto& connection : m_connections)
        QObject::disconnect(connection->socket, nullptr, this, nullptr);
}

void MqttBrokerStandIn::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++m_accepted;
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        Connection& added = *connection;
        m_connections.push_back(std::move(connection));
        QObject::connect(
            socket, &QTcpSocket::readyRead, this, [this, &added] { onReadable(added); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this] {
            ++m_closed;
            Q_EMIT connectionClosed();
        });
    }
}

void MqttBrokerStandIn::onReadable(Connection& connection)
{
    connection.buffer += connection.socket->readAll();
    // Fixed header: type and flags, then the remaining length as a base-128 number.
    QByteArray& buffer = connection.buffer;
    if (buffer.size() < 2)
        return;
    qsizetype at = 1;
    int remaining = 0;
    int shift = 0;
    for (;;) {
        if (at >= buffer.size())
            return;
        const auto byte = quint8(buffer[at++]);
        remaining |= (byte & 0x7f) << shift;
        shift += 7;
        if (!(byte & 0x80))
            break;
    }
    if (buffer.size() < at + remaining)
        return;
    const quint8 type = quint8(buffer[0]) >> 4;
    const QByteArray packet = buffer.mid(at, remaining);
    buffer.remove(0, at + remaining);
    if (type != 1) // only CONNECT is understood
        return;

    Connect connect;
    qsizetype pos = 0;
    QByteArray field;
    if (!readField(packet, pos, field) || pos + 4 > packet.size())
        return;
    connect.protocolLevel = quint8(packet[pos]);
    const auto flags = quint8(packet[pos + 1]);
    connect.keepAlive = (quint8(packet[pos + 2]) << 8) | quint8(packet[pos + 3]);
    pos += 4;
    connect.cleanSession = flags & 0x02;
    if (!readField(packet, pos, field))
        return;
    connect.clientId = QString::fromUtf8(field);
    if (flags & 0x04) { // will topic and message
        if (!readField(packet, pos, field) || !readField(packet, pos, field))
            return;
    }
    if (flags & 0x80) {
        if (!readField(packet, pos, field))
            return;
        connect.username = QString::fromUtf8(field);
    }
    if (flags & 0x40) {
        if (!readField(packet, pos, field))
            return;
        connect.password = field;
    }
    m_connects << connect;
    Q_EMIT connectReceived();
    if (m_silent)
        return;
    QByteArray connack("\x20\x02\x00", 3);
    connack += char(m_returnCode);
    connection.socket->write(connack);
    if (m_returnCode != 0)
        connection.socket->disconnectFromHost();
}

} // namespace korvane::test
