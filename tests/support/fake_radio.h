#pragma once

#include "fake_node.h"
#include "reserved_port.h"

#include "core/async/clock.h"
#include "core/radio/endpoint.h"
#include "core/radio/radio_target.h"

#include "meshtastic/mesh.pb.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace korvane {
class AppDatabase;
class RadioSession;
class VirtualClock;
} // namespace korvane

namespace korvane::test {

// A radio on 127.0.0.1 for end-to-end tests: a TCP server that speaks the radio's stream framing
// (0x94 0xC3, 16-bit length, one protobuf message) and plays a scripted node. It listens from
// construction on; connect a session to endpoint() or target().
//
//     FakeRadio radio;                                   // FakeNode::standard() by default
//     radio.node().addNeighbours(20);                    // more NodeInfo records for 69421
//     radio.setConfigAnswer(69421, FakeRadio::ConfigAnswer::nothing);   // a stalled download
//     radio.setPacketAnswer(FakeRadio::PacketAnswer::routingError, 99); // fail every packet
//     co_await session.connect(radio.target(clock));
//     radio.send(message);  radio.sendRaw("garbage");  radio.closeConnections();
//     radio.received();  radio.wantConfigIds();  radio.packets();
//
// Answers, by what the radio receives (each goes to the connection that asked):
// - wantConfigId 69420: myInfo, metadata, channels, configs and module configs, then
//   configCompleteId 69420; 69421: every NodeInfo, then configCompleteId 69421; any other id
//   (69422 among them): everything, then configCompleteId with that id. setConfigAnswer() can
//   leave out the configCompleteId or the whole answer for one id.
// - a MeshPacket: by setPacketAnswer(): a QueueStatus for its id and, when it wants an
//   acknowledgement, a Routing reply from the own node with the packet's id as requestId.
// - a heartbeat: a QueueStatus (free slots, packet id 0), unless setAnswerHeartbeats(false).
// setSilent(true) stops every automatic answer; everything received is still recorded.
//
// Single-threaded (the test's event loop). Several connections may be open at once (a session
// that connects twice); sends and closes act on all of them.
class FakeRadio : public QObject {
    Q_OBJECT

public:
    enum class ConfigAnswer {
        complete, // the records, then configCompleteId
        withoutComplete, // the records only: a download that never finishes
        nothing, // no answer at all
    };

    enum class PacketAnswer {
        acknowledge, // accepted (res 0), then Routing NONE for packets that want an ack
        routingError, // accepted, then Routing with the given error number (listed or not)
        queueStatusOnly, // accepted; no Routing reply ever comes
        reject, // QueueStatus with the given res (not 0); no Routing reply
        nothing, // neither a QueueStatus nor a reply
    };

    // One message the radio received, with the connection (counted from 1) it came on.
    struct Received {
        int connection = 0;
        meshtastic::ToRadio message;
    };

    explicit FakeRadio(FakeNode node = FakeNode::standard(), QObject* parent = nullptr);
    ~FakeRadio() override;

    // The node the radio plays; edits apply to the next answers.
    FakeNode& node() { return m_node; }
    const FakeNode& node() const { return m_node; }

    quint16 port() const { return m_port; }
    // A TCP endpoint for "127.0.0.1:<port>" and its target (transports wait on `clock`).
    Endpoint endpoint() const;
    RadioTarget target(Clock& clock = Clock::system()) const;

    void setConfigAnswer(quint32 wantConfigId, ConfigAnswer answer);
    // `number` is the routing error of routingError and the res of reject.
    void setPacketAnswer(PacketAnswer answer, int number = 0);
    void setAnswerHeartbeats(bool on) { m_answerHeartbeats = on; }
    // Silent: no automatic answers at all (explicit sends below still go out).
    void setSilent(bool on) { m_silent = on; }
    // Not listening: connection attempts are refused until listening again on the same port.
    void stopListening();
    bool listenAgain();

    // Sends one message, one framed payload (which need not decode), or raw bytes (debug text,
    // garbage, broken headers) on every open connection.
    void send(const meshtastic::FromRadio& message);
    void sendFrame(const QByteArray& payload);
    void sendRaw(const QByteArray& bytes);
    // A text heard on the primary channel (index 0, to everyone) from `from`, heard directly
    // (no hops taken) at `heard`, with an SNR of 5.5 dB: the traffic of a busy mesh.
    static meshtastic::FromRadio channelText(
        quint32 id, quint32 from, const QString& body, const QDateTime& heard);
    // Opens the application database in `dataFolder` (made if missing) with this radio as the
    // last connection, so that the application connects to it at start, and the release check
    // off (tests never reach outside the machine). The caller adds what its case needs and closes
    // it.
    std::unique_ptr<korvane::AppDatabase> rememberIn(const QString& dataFolder) const;
    // The radio ends every open connection.
    void closeConnections();
    // Announces a reboot ("rebooted"), raises the reboot count and ends every open connection,
    // as a radio does when it restarts.
    void reboot();

    // Every message received, oldest first.
    const std::vector<Received>& received() const { return m_received; }
    // The wantConfigIds received, in order.
    QList<quint32> wantConfigIds() const;
    // The MeshPackets received, in order.
    QList<meshtastic::MeshPacket> packets() const;
    // The text messages among them, as "slot|reply id|text".
    QStringList textMessages() const;
    int heartbeats() const;
    // How many received messages were disconnect messages.
    int disconnectMessages() const;
    // Frames that did not decode as ToRadio.
    int undecodableFrames() const { return m_undecodable; }
    // Connections accepted so far, and those still open.
    int connectionsAccepted() const { return m_accepted; }
    int openConnections() const;

Q_SIGNALS:
    // After a received message has been recorded and answered.
    void messageReceived(const korvane::test::FakeRadio::Received& received);

private:
    struct Connection;

    void accept();
    void onMessage(Connection& connection, const meshtastic::ToRadio& message);
    void answerWantConfig(Connection& connection, quint32 id);
    void answerPacket(Connection& connection, const meshtastic::MeshPacket& packet);
    void write(Connection& connection, const QByteArray& bytes);
    static QByteArray framed(const meshtastic::FromRadio& message);

    FakeNode m_node;
    // The radio's port stays its own while it does not listen (stopListening), so that it can
    // listen again at the same address.
    ReservedPort m_reserved;
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
    std::vector<std::unique_ptr<Connection>> m_connections;
    QMap<quint32, ConfigAnswer> m_configAnswers;
    PacketAnswer m_packetAnswer = PacketAnswer::acknowledge;
    int m_packetNumber = 0;
    bool m_answerHeartbeats = true;
    bool m_silent = false;
    std::vector<Received> m_received;
    int m_undecodable = 0;
    int m_accepted = 0;
    quint32 m_nextPacketId = 0x7000;
};

// Moves `clock` on by `duration`, a second at a time, with the link between `radio` and
// `session` kept talking: after each second the radio sends a bare line feed and this waits until
// the session has read it. The session judges the radio's silence on the clock (a heartbeat not
// answered within 5 s of it ends a TCP link), while the answers travel in real time: however
// slow the machine, each second of the clock now lets the link's traffic through. Without a
// ready link the clock just moves, with 5 ms for the events of each second.
void advanceKeepingTheLink(VirtualClock& clock, FakeRadio& radio, const RadioSession& session,
    std::chrono::milliseconds duration);

} // namespace korvane::test
