#include "support/mqtt_test_client.h"

#include "support/test_support.h"

#include <QHostAddress>

namespace korvane::test {

namespace {

    QByteArray field(const QByteArray& bytes)
    {
        QByteArray result;
        result += char(bytes.size() >> 8);
        result += char(bytes.size() & 0xff);
        return result + bytes;
    }

} // namespace

MqttTestClient::MqttTestClient(QObject* parent)
    : QObject(parent)
{
    QObject::connect(&m_socket, &QTcpSocket::readyRead, this, &MqttTestClient::onReadable);
}

MqttTestClient::~MqttTestClient()
{
    QObject::disconnect(&m_socket, nullptr, this, nullptr);
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        write(0xe0, {}); // DISCONNECT
    m_socket.abort();
}

bool MqttTestClient::connectTo(quint16 port)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    if (!waitUntil([&] { return m_socket.state() == QAbstractSocket::ConnectedState; }))
        return false;
    QByteArray body = field("MQTT");
    body += char(4); // protocol level 3.1.1
    body += char(0x02); // clean session
    body += char(0);
    body += char(60); // keep-alive seconds
    body += field("korvane-test-" + QByteArray::number(quintptr(this), 16));
    write(0x10, body);
    return waitUntil([&] { return m_connack >= 0; }) && m_connack == 0;
}

bool MqttTestClient::subscribe(const QString& topic)
{
    const quint16 id = m_nextId++;
    QByteArray body;
    body += char(id >> 8);
    body += char(id & 0xff);
    body += field(topic.toUtf8());
    body += char(0); // QoS 0
    write(0x82, body);
    return waitUntil([&] { return m_subacks.contains(id); });
}

void MqttTestClient::publish(const QString& topic, const QByteArray& payload, bool retained)
{
    write(retained ? 0x31 : 0x30, field(topic.toUtf8()) + payload);
}

void MqttTestClient::write(quint8 header, const QByteArray& body)
{
    QByteArray packet(1, char(header));
    qsizetype remaining = body.size();
    do {
        quint8 byte = remaining % 128;
        remaining /= 128;
        if (remaining > 0)
            byte |= 0x80;
        packet += char(byte);
    } while (remaining > 0);
    m_socket.write(packet + body);
}

void MqttTestClient::onReadable()
{
    m_buffer += m_socket.readAll();
    for (;;) {
        // Fixed header: type and flags, then the remaining length as a base-128 number.
        qsizetype at = 1;
        qsizetype remaining = 0;
        int shift = 0;
        bool complete = false;
        while (at < m_buffer.size() && shift <= 21) {
            const auto byte = quint8(m_buffer[at++]);
            remaining |= qsizetype(byte & 0x7f) << shift;
            shift += 7;
            if (!(byte & 0x80)) {
                complete = true;
                break;
            }
        }
        if (!complete || m_buffer.size() < at + remaining)
            return;
        const auto header = quint8(m_buffer[0]);
        const QByteArray packet = m_buffer.mid(at, remaining);
        m_buffer.remove(0, at + remaining);

        switch (header >> 4) {
        case 2: // CONNACK
            if (packet.size() >= 2)
                m_connack = quint8(packet[1]);
            break;
        case 9: // SUBACK
            if (packet.size() >= 2)
                m_subacks << quint16((quint8(packet[0]) << 8) | quint8(packet[1]));
            break;
        case 3: { // PUBLISH; subscribed at QoS 0, so delivered at QoS 0
            if (packet.size() < 2)
                break;
            const int length = (quint8(packet[0]) << 8) | quint8(packet[1]);
            qsizetype pos = 2 + length;
            if (header & 0x06)
                pos += 2; // packet identifier of QoS 1 and 2
            if (pos > packet.size())
                break;
            m_received << Message { QString::fromUtf8(packet.mid(2, length)), packet.mid(pos),
                bool(header & 0x01) };
            break;
        }
        default:
            break;
        }
    }
}

} // namespace korvane::test
