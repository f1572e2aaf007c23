/*
 * Accepts TCP clients on loopback, cuts their bytes into frames, records each decoded message and
 * then writes a scripted reply to the connection it came on. Data flows from accept() through the
 * connection's framer to onMessage(), which picks answerWantConfig() or answerPacket(); both
 * collect their frames in one buffer and hand it to write(). The test's explicit sends bypass the
 * script and go to every open connection. Accepting and reading happen in the event loop, so a
 * test must let events run before it looks at what was received.
 */
#include "fake_radio.h"

#include "core/async/virtual_clock.h"
#include "core/proto/message_codec.h"
#include "core/radio/radio_session.h"
#include "core/transport/stream_framer.h"
#include "data/database/app_database.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <google/protobuf/unknown_field_set.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane::test {

struct FakeRadio::Connection {
    int index = 0;
    // The socket deletes itself after disconnecting while this record stays in the list; the
    // pointer then turns null, so it must be checked before use.
    QPointer<QTcpSocket> socket;
    std::unique_ptr<StreamFramer> framer;

    bool isOpen() const { return socket && socket->state() == QAbstractSocket::ConnectedState; }
};

FakeRadio::FakeRadio(FakeNode node, QObject* parent)
    : QObject(parent)
    , m_node(std::move(node))
    , m_server(new QTcpServer(this))
{
    QObject::connect(m_server, &QTcpServer::newConnection, this, &FakeRadio::accept);
    // Port 0 would let the system pick a port, so it counts as a failure here; m_port then stays 0
    // and only the warning tells of it.
    if (m_reserved.port() != 0 && m_server->listen(QHostAddress::LocalHost, m_reserved.port()))
        m_port = m_server->serverPort();
    else
        qWarning("fake radio: cannot listen on 127.0.0.1");
}

FakeRadio::~FakeRadio()
{
    // The sockets are children of the server and outlive m_connections, which is destroyed
    // earlier. Their read handlers hold raw pointers to these records, so they are detached before
    // anything goes away.
    for (const auto& connection : m_connections) {
        if (connection->socket) {
            connection->socket->disconnect(this);
            connection->socket->abort();
        }
    }
}

Endpoint FakeRadio::endpoint() const
{
    return Endpoint(EndpointKind::tcp, u"127.0.0.1:"_s + QString::number(m_port), u"Fake"_s);
}

RadioTarget FakeRadio::target(Clock& clock) const { return endpoint().toTarget(clock); }

void FakeRadio::setConfigAnswer(quint32 wantConfigId, ConfigAnswer answer)
{
    m_configAnswers.insert(wantConfigId, answer);
}

void FakeRadio::setPacketAnswer(PacketAnswer answer, int number)
{
    m_packetAnswer = answer;
    m_packetNumber = number;
}

void FakeRadio::stopListening() { m_server->close(); }

bool FakeRadio::listenAgain()
{
    // Already listening counts as success, so a repeated call does no harm.
    return m_server->isListening() || m_server->listen(QHostAddress::LocalHost, m_port);
}

void FakeRadio::send(const meshtastic::FromRadio& message) { sendRaw(framed(message)); }

void FakeRadio::sendFrame(const QByteArray& payload) { sendRaw(StreamFramer::frame(payload)); }

void FakeRadio::sendRaw(const QByteArray& bytes)
{
    for (const auto& connection : m_connections)
        write(*connection, bytes);
}

void FakeRadio::closeConnections()
{
    for (const auto& connection : m_connections) {
        // disconnectFromHost() first sends what is still queued, which is how the announcement
        // from reboot() reaches the client; abort() would drop it.
        if (connection->isOpen())
            connection->socket->disconnectFromHost();
    }
}

void FakeRadio::reboot()
{
    // The raised count stays in the node, so the next configuration answer after the client
    // reconnects carries it.
    m_node.myInfo.set_reboot_count(m_node.myInfo.reboot_count() + 1);
    meshtastic::FromRadio message;
    message.set_rebooted(true);
    send(message);
    closeConnections();
}

QList<quint32> FakeRadio::wantConfigIds() const
{
    QList<quint32> ids;
    for (const Received& entry : m_received) {
        if (entry.message.has_want_config_id())
            ids << entry.message.want_config_id();
    }
    return ids;
}

QList<meshtastic::MeshPacket> FakeRadio::packets() const
{
    QList<meshtastic::MeshPacket> result;
    for (const Received& entry : m_received) {
        if (entry.message.has_packet())
            result << entry.message.packet();
    }
    return result;
}

QStringList FakeRadio::textMessages() const
{
    QStringList texts;
    for (const meshtastic::MeshPacket& packet : packets()) {
        // A packet without a decoded part yields protobuf's default Data, whose port is not the
        // text one, so it is skipped. The text "hi" on channel 2 that replies to nothing gives
        // "2|0|hi".
        if (packet.decoded().portnum() == meshtastic::TEXT_MESSAGE_APP)
            texts << QString::number(packet.channel()) + u'|'
                    + QString::number(packet.decoded().reply_id()) + u'|'
                    + QString::fromStdString(packet.decoded().payload());
    }
    return texts;
}

int FakeRadio::heartbeats() const
{
    return int(std::count_if(m_received.begin(), m_received.end(),
        [](const Received& entry) { return entry.message.has_heartbeat(); }));
}

int FakeRadio::disconnectMessages() const
{
    return int(std::count_if(m_received.begin(), m_received.end(),
        [](const Received& entry) { return entry.message.has_disconnect(); }));
}

int FakeRadio::openConnections() const
{
    return int(std::count_if(m_connections.begin(), m_connections.end(),
        [](const auto& connection) { return connection->isOpen(); }));
}

void FakeRadio::accept()
{
    // Several clients may be waiting by the time the slot runs, so the queue is drained.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        connection->index = ++m_accepted;
        connection->socket = socket;
        // The handlers below may keep this pointer: the record lives on the heap, so growth of the
        // vector does not move it, and it is not erased before the radio is destroyed.
        Connection* raw = connection.get();
        connection->framer = std::make_unique<StreamFramer>(
            [this, raw](QByteArray payload) {
                // A payload that does not parse is only counted; it is neither recorded nor
                // answered.
                const auto message = proto::tryFromBuffer<meshtastic::ToRadio>(payload);
                if (message)
                    onMessage(*raw, *message);
                else
                    ++m_undecodable;
            },
            [](QByteArrayView) {}); // a client sends nothing outside frames worth keeping
        QObject::connect(socket, &QIODevice::readyRead, this, [raw] {
            if (raw->socket)
                raw->framer->add(raw->socket->readAll());
        });
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        m_connections.push_back(std::move(connection));
    }
}

void FakeRadio::onMessage(Connection& connection, const meshtastic::ToRadio& message)
{
    // Recorded before the silent check and before any answer, so a muted radio still logs what it
    // hears.
    m_received.push_back({ connection.index, message });
    if (!m_silent) {
        switch (message.payload_variant_case()) {
        case meshtastic::ToRadio::kWantConfigId:
            answerWantConfig(connection, message.want_config_id());
            break;
        case meshtastic::ToRadio::kPacket:
            answerPacket(connection, message.packet());
            break;
        case meshtastic::ToRadio::kHeartbeat:
            if (m_answerHeartbeats) {
                meshtastic::FromRadio status;
                status.mutable_queue_status()->set_res(0);
                status.mutable_queue_status()->set_free(16);
                status.mutable_queue_status()->set_maxlen(16);
                status.mutable_queue_status()->set_mesh_packet_id(0);
                write(connection, framed(status));
            }
            break;
        default:
            break;
        }
    }
    // The argument refers into m_received, and a later message may reallocate that vector: a slot
    // that needs the message for longer must copy it.
    Q_EMIT messageReceived(m_received.back());
}

void FakeRadio::answerWantConfig(Connection& connection, quint32 id)
{
    // Ids without a scripted answer get the complete one.
    const ConfigAnswer answer = m_configAnswers.value(id, ConfigAnswer::complete);
    if (answer == ConfigAnswer::nothing)
        return;
    const bool configuration = id != 69421;
    const bool nodes = id != 69420;

    QByteArray bytes;
    const auto add = [&bytes](const meshtastic::FromRadio& message) { bytes += framed(message); };
    // One object serves all records: the fields set below belong to the same oneof, so filling the
    // next one clears the one before.
    meshtastic::FromRadio message;
    if (configuration) {
        *message.mutable_my_info() = m_node.myInfo;
        add(message);
        *message.mutable_metadata() = m_node.metadata;
        add(message);
    }
    if (nodes) {
        for (const meshtastic::NodeInfo& node : m_node.nodes) {
            *message.mutable_node_info() = node;
            add(message);
        }
    }
    if (configuration) {
        for (const meshtastic::Channel& channel : m_node.channels) {
            *message.mutable_channel() = channel;
            add(message);
        }
        for (const meshtastic::Config& config : m_node.configs) {
            *message.mutable_config() = config;
            add(message);
        }
        for (const meshtastic::ModuleConfig& config : m_node.moduleConfigs) {
            *message.mutable_module_config() = config;
            add(message);
        }
    }
    // Without this closing record the client has received the data but no sign that the download
    // has ended.
    if (answer == ConfigAnswer::complete) {
        message.set_config_complete_id(id);
        add(message);
    }
    write(connection, bytes);
}

void FakeRadio::answerPacket(Connection& connection, const meshtastic::MeshPacket& packet)
{
    if (m_packetAnswer == PacketAnswer::nothing)
        return;
    meshtastic::FromRadio status;
    // The number becomes the result only for a rejection: reject with 7 gives res 7, while
    // routingError with 7 gives res 0 here and uses the 7 below. A rejection left at the default 0
    // would read as accepted.
    status.mutable_queue_status()->set_res(
        m_packetAnswer == PacketAnswer::reject ? m_packetNumber : 0);
    status.mutable_queue_status()->set_free(15);
    status.mutable_queue_status()->set_maxlen(16);
    status.mutable_queue_status()->set_mesh_packet_id(packet.id());
    QByteArray bytes = framed(status);

    const bool replies = m_packetAnswer == PacketAnswer::acknowledge
        || m_packetAnswer == PacketAnswer::routingError;
    // A packet that did not ask for an acknowledgement gets the queue status alone, even when a
    // routing error is scripted.
    if (replies && packet.want_ack()) {
        meshtastic::Routing routing;
        if (m_packetAnswer == PacketAnswer::acknowledge) {
            routing.set_error_reason(meshtastic::Routing::NONE);
        } else if (meshtastic::Routing_Error_IsValid(m_packetNumber)) {
            routing.set_error_reason(meshtastic::Routing_Error(m_packetNumber));
        } else {
            // A number a newer firmware added: the schema cannot set it, so it goes on the wire
            // as the raw field.
            routing.mutable_unknown_fields()->AddVarint(
                meshtastic::Routing::kErrorReasonFieldNumber, quint64(qint64(m_packetNumber)));
        }
        meshtastic::FromRadio reply;
        meshtastic::MeshPacket* answer = reply.mutable_packet();
        answer->set_from(m_node.num());
        answer->set_to(m_node.num());
        // The counter is raised before use, so the first reply has id 0x7001. The client matches
        // the reply to its packet by the request id below, not by this one.
        answer->set_id(++m_nextPacketId);
        answer->set_priority(meshtastic::MeshPacket::ACK);
        meshtastic::Data* data = answer->mutable_decoded();
        data->set_portnum(meshtastic::ROUTING_APP);
        data->set_request_id(packet.id());
        const QByteArray payload = proto::toBuffer(routing);
        data->set_payload(payload.constData(), size_t(payload.size()));
        // Appended to the same buffer, so the queue status precedes the routing reply on the wire.
        bytes += framed(reply);
    }
    write(connection, bytes);
}

void FakeRadio::write(Connection& connection, const QByteArray& bytes)
{
    // Bytes for a closed connection are dropped silently, which lets sendRaw() walk over old
    // records too.
    if (connection.isOpen())
        connection.socket->write(bytes);
}

meshtastic::FromRadio FakeRadio::channelText(
    quint32 id, quint32 from, const QString& body, const QDateTime& heard)
{
    meshtastic::FromRadio message;
    meshtastic::MeshPacket* packet = message.mutable_packet();
    packet->set_id(id);
    packet->set_from(from);
    packet->set_to(0xFFFFFFFF);
    packet->set_channel(0);
    // Only whole seconds fit: the milliseconds of `heard` are lost, so a comparison with the
    // original time must allow for that.
    packet->set_rx_time(quint32(heard.toSecsSinceEpoch()));
    packet->set_rx_snr(5.5f);
    // Hops taken are start minus limit, here 3 - 3 = 0. Change both together, or the message no
    // longer counts as heard directly.
    packet->set_hop_limit(3);
    packet->set_hop_start(3);
    packet->mutable_decoded()->set_portnum(meshtastic::TEXT_MESSAGE_APP);
    packet->mutable_decoded()->set_payload(body.toStdString());
    return message;
}

std::unique_ptr<AppDatabase> FakeRadio::rememberIn(const QString& dataFolder) const
{
    QDir().mkpath(dataFolder);
    std::unique_ptr<AppDatabase> app = AppDatabase::openApp(dataFolder);
    // Both writes block until they finish, so the caller gets a database whose pending work is
    // done and may close it at once.
    app->setSetting(u"update.autoCheck"_s, u"false"_s).waitForFinished();
    app->touchRecent(u"tcp"_s, u"127.0.0.1:%1"_s.arg(m_port), u"Полигон"_s, std::nullopt)
        .waitForFinished();
    return app;
}

QByteArray FakeRadio::framed(const meshtastic::FromRadio& message)
{
    return StreamFramer::frame(proto::toBuffer(message));
}

void advanceKeepingTheLink(VirtualClock& clock, FakeRadio& radio, const RadioSession& session,
    std::chrono::milliseconds duration)
{
    // The last step may be shorter: 2500 ms moves the clock by 1000, 1000 and 500, then `left` is
    // -500 and the loop ends. A zero or negative duration does nothing.
    for (std::chrono::milliseconds left = duration; left.count() > 0;
         left -= std::chrono::seconds(1)) {
        clock.advance(std::min<std::chrono::milliseconds>(left, std::chrono::seconds(1)));
        // Judged after the clock has moved, because timers fired by that step may have changed the
        // session's state.
        const bool talking = session.state() == RadioState::ready && !session.isReceivePaused()
            && radio.openConnections() > 0;
        // A line feed alone: debug text, which the session takes for the radio's activity (read,
        // it dates its last reception now) and which leaves no line and reaches no handler.
        if (talking)
            radio.sendRaw("\n");
        // The virtual clock stands still during the wait, so the two times become equal once the
        // session has read the line feed.
        const auto heard = [&] { return session.lastRxAt() == clock.now(); };
        // These are real milliseconds. The long limit only bounds the wait on a slow machine; when
        // it runs out, the loop goes on to the next second without reporting anything.
        const QDeadlineTimer deadline(talking ? 10000 : 5);
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // processEvents() alone need not carry out deleteLater() calls, so closed sockets and
            // the like are deleted here explicitly.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QThread::msleep(1);
        } while ((!talking || !heard()) && !deadline.hasExpired());
    }
}

} // namespace korvane::test
