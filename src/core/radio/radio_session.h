#pragma once

#include "core/async/clock.h"
#include "core/radio/delivery_result.h"
#include "core/radio/node_log_lines.h"
#include "core/radio/radio_state.h"
#include "core/radio/radio_target.h"
#include "core/radio/send_queue.h"
#include "core/transport/node_log_chunk.h"

#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace korvane {

class Journal;
class Transport;

// The one live link to the own radio. Owns the current transport (a fresh one from the target
// for every connect attempt), runs the configuration handshake (configuration, then the node
// database, then the full configuration when the radio stays silent), sends heartbeats,
// reconnects after failures, decodes every received frame, keeps the own node's facts, writes one
// journal line per received message and radio log line, and republishes every decoded FromRadio
// on `packets` after its own handling of it. Outgoing traffic goes through send() (one ToRadio,
// untracked) or sendPacket() (through the send queue, resolved to a DeliveryResult).
//
// Lives on the UI thread for the whole run; every timer runs on the injected clock. Each connect
// attempt and each disconnect has an identity of its own: work that resumes after a newer
// attempt or disconnect began (a slow connect, a teardown, a late close of a replaced transport)
// ends without touching the newer link, its timers or the state. `changed` is emitted on every
// state change (also to the same state) and every write of autoReconnect; counters, times and
// own-node facts change silently and are seen at the next notification.
//
// Note: this class declares connect() and disconnect(); inside it, write QObject::connect and
// QObject::disconnect for signal connections.
class KORVANE_APP_EXPORT RadioSession : public QObject {
    Q_OBJECT

public:
    // Handshake ids, sent as wantConfigId and answered with the same configCompleteId.
    static constexpr quint32 configId = 69420;
    static constexpr quint32 nodeDbId = 69421;
    static constexpr quint32 fullConfigId = 69422;

    static constexpr std::chrono::seconds tcpHeartbeatPeriod { 15 };
    static constexpr std::chrono::seconds heartbeatPeriod { 60 };
    static constexpr std::chrono::seconds heartbeatAnswerWindow { 5 };
    static constexpr std::chrono::seconds nodeDbWatchdog { 10 };
    static constexpr std::chrono::seconds reconnectDelay { 5 };
    static constexpr std::chrono::seconds quickReconnectDelay { 1 };

    // `journal` must outlive the session. State idle, autoReconnect on, no link wanted.
    explicit RadioSession(
        Journal& journal, Clock& clock = Clock::system(), QObject* parent = nullptr);
    // Disposes the session if that has not happened: the link is closed without a disconnect
    // message and unresolved sends resolve as disconnected.
    ~RadioSession() override;

    RadioState state() const { return m_state; }
    // Target of the current or last connection; set by connect(), never cleared.
    const std::optional<RadioTarget>& target() const { return m_target; }
    // Local time the link last became ready; cleared by every teardown.
    const std::optional<QDateTime>& connectedSince() const { return m_connectedSince; }
    // Local time of the last decoded FromRadio or radio log chunk.
    const std::optional<QDateTime>& lastRxAt() const { return m_lastRxAt; }
    // Decoded FromRadio messages since construction.
    qint64 packetsReceived() const { return m_packetsReceived; }
    // Link drops and connect attempts since the last connect().
    qint64 disconnects() const { return m_disconnects; }
    qint64 attempts() const { return m_attempts; }

    bool autoReconnect() const { return m_autoReconnect; }
    // Stores the value and notifies listeners (also when it does not change).
    void setAutoReconnect(bool on);

    // Own node facts from the radio; they survive a link drop and are cleared by disconnect().
    // Read myNodeNum only while the state is ready.
    const std::optional<quint32>& myNodeNum() const { return m_myNodeNum; }
    // The own node number of the current target once that target has been ready: kept when the
    // link drops or is disconnected, cleared when connect() takes a target. None for a target
    // that never got that far, so nothing shows a previous radio's node for it.
    const std::optional<quint32>& readyNodeNum() const { return m_readyNodeNum; }
    const std::optional<meshtastic::MyNodeInfo>& myInfo() const { return m_myInfo; }
    const std::optional<meshtastic::User>& ownUser() const { return m_ownUser; }
    const std::optional<meshtastic::DeviceMetadata>& metadata() const { return m_metadata; }

    // The send queue, reused across connections; services draw packet ids from its nextId().
    SendQueue& queue() { return m_queue; }

    bool isDisposed() const { return m_disposed; }

    // Quietly disconnects, then connects to `target` with fresh counters. Completes when the first
    // attempt has finished, successfully or not; never raises (failures go to the journal and to
    // the reconnect timer). Of overlapping calls only the newest goes on.
    QCoro::Task<void> connect(RadioTarget target);
    // One more attempt at the known target without resetting the counters. Only while idle; in
    // any other state, or without a target, it does nothing.
    QCoro::Task<void> reconnect();
    // Ends the link for good: sends the radio the disconnect message (failures ignored), tears
    // down, clears the own node's facts, goes idle and, unless `quiet`, journals "Отключено".
    QCoro::Task<void> disconnect(bool quiet = false);
    // While ready, asks the radio for its node database again; otherwise nothing.
    void refreshNodes();

    // Writes one ToRadio to the current transport. Raises "нет соединения с нодой" without one;
    // transport errors reach the caller.
    QCoro::Task<void> send(meshtastic::ToRadio message);
    // Hands the packet to the send queue (which writes a fresh id into a packet whose id is 0).
    // Without a transport the result is disconnected at once and the packet is left untouched.
    // Never raises.
    QFuture<DeliveryResult> sendPacket(meshtastic::MeshPacket& packet);

    // Final: stops reconnecting, tears the link down without a disconnect message, ends the
    // packet stream (packetsEnded) and drops every listener. The state no longer changes.
    void dispose();

Q_SIGNALS:
    // Every state change and every write of autoReconnect.
    void changed();
    // Every decoded FromRadio, after the session has handled it.
    void packets(const meshtastic::FromRadio& message);
    // The packet stream has ended (dispose).
    void packetsEnded();

private:
    struct TransportDeleter {
        void operator()(Transport* transport) const;
    };
    using TransportPtr = std::unique_ptr<Transport, TransportDeleter>;

    QCoro::Task<void> connectAttempt();
    QCoro::Task<void> watchClosed(quint64 link, QPointer<Transport> transport);
    QCoro::Task<void> linkDrop(quint64 link, QString reason);
    void scheduleReconnect(std::optional<std::chrono::milliseconds> delay = std::nullopt);
    QCoro::Task<void> teardown();
    TransportPtr detachLink();
    static QCoro::Task<void> closeTransport(TransportPtr transport);

    void onFromRadio(const QByteArray& frame);
    void onLog(const NodeLogChunk& chunk);
    void onConfigComplete(quint32 id);
    QCoro::Task<void> wantConfig(quint32 id, QString label);
    void armNodeDbWatch();
    void onNodeDbWatchFired();
    void flushNodeInfos();
    void setState(RadioState state);
    QCoro::Task<void> sendHeartbeat();
    void checkHeartbeat(quint64 link, qint64 activity);
    bool isLinkCurrent(quint64 link) const { return link != 0 && link == m_linkId; }
    bool isTcp() const;
    void writeApp(const QString& text);
    QDateTime localNow() const;

    Journal& m_journal;
    Clock& m_clock;
    SendQueue m_queue;
    RadioState m_state = RadioState::idle;
    std::optional<RadioTarget> m_target;
    std::optional<QDateTime> m_connectedSince;
    std::optional<QDateTime> m_lastRxAt;
    qint64 m_rxActivity = 0;
    qint64 m_packetsReceived = 0;
    qint64 m_disconnects = 0;
    qint64 m_attempts = 0;
    bool m_autoReconnect = true;
    std::optional<quint32> m_myNodeNum;
    std::optional<quint32> m_readyNodeNum;
    std::optional<meshtastic::MyNodeInfo> m_myInfo;
    std::optional<meshtastic::User> m_ownUser;
    std::optional<meshtastic::DeviceMetadata> m_metadata;
    TransportPtr m_transport;
    // Identity of the attempt that created m_transport; 0 without a transport.
    quint64 m_linkId = 0;
    // Raised by every connect attempt, disconnect and dispose; an attempt, teardown or disconnect
    // that finds it changed after a wait has been overtaken and stops.
    quint64 m_generation = 0;
    // Raised by every connect() call; an older call that finds it changed does not go on.
    quint64 m_connectCalls = 0;
    TimerPtr m_heartbeatTimer;
    TimerPtr m_heartbeatCheck;
    bool m_heartbeatAnswered = false;
    TimerPtr m_nodeDbWatch;
    int m_nodeDbWatchFires = 0;
    TimerPtr m_reconnectTimer;
    QList<QMetaObject::Connection> m_subscriptions;
    bool m_stopped = true;
    qint64 m_nodeInfoCount = 0;
    NodeLogLines m_logLines;
    bool m_disposed = false;
};

// "1ч 2м 5с", "2м 5с" or "5с" from the whole hours, minutes and seconds of `duration`; a negative
// duration (the wall clock went back) reads as 0с.
KORVANE_APP_EXPORT QString formatDuration(std::chrono::milliseconds duration);

} // namespace korvane
