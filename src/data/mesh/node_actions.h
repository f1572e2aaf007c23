#pragma once

#include "core/radio/delivery_result.h"
#include "data/mesh/telemetry_kind.h"
#include "korvane_app_export.h"

#include "meshtastic/admin.pb.h"
#include "meshtastic/mesh.pb.h"

#include <QFuture>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace korvane {

class AppDatabase;
class LocalTime;

// A traceroute request that went out: its packet id and what the send queue reported.
using TracerouteSent = std::pair<quint32, DeliveryResult>;

// The commands the node screens give about one node of the mesh: ask it for telemetry, its
// local statistics or a traceroute, exchange the own position or user record with it, send
// those to everybody, and mark it favourite, ignored or removed in the own radio's node list.
// Every command sends at most one packet and hands back what the send queue reported, so the
// screen can show one toast; the marks are admin messages to the own node, and the node row
// changes with the radio's acknowledgement (favourite, removal) or before it (ignored).
//
// Bound to the radio session through three plain functions (its sendPacket, the own node number
// while the session is ready, the send queue's nextId), like every service that sends for the
// user; the order in which a command calls them is fixed (see each command). A cheap value:
// copies share the bindings and every command keeps its own copy. The database is watched, not
// owned: a write after the node database was destroyed fails with a DatabaseError. UI thread
// only; any number of commands may be in flight, the send queue puts them on the air one by one.
class KORVANE_APP_EXPORT NodeActions {
public:
    using SendPacket = std::function<QFuture<DeliveryResult>(meshtastic::MeshPacket& packet)>;
    // The own node number while the session is ready; none otherwise.
    using OwnNum = std::function<std::optional<quint32>()>;
    using NextId = std::function<quint32()>;

    // `db` is the active node database; the current time comes from its clock, local times from
    // `localTime` (which must outlive the commands).
    NodeActions(AppDatabase& db, SendPacket sendPacket, OwnNum ownNum, NextId nextId);
    NodeActions(
        AppDatabase& db, SendPacket sendPacket, OwnNum ownNum, NextId nextId, LocalTime& localTime);

    // Asks node `num` for one kind of telemetry. Own check, packet id, send. Raises
    // NodeActionError when not connected; the send itself never raises.
    QCoro::Task<DeliveryResult> requestTelemetry(quint32 num, TelemetryKind kind) const;
    // Asks node `num` for its local statistics; as requestTelemetry.
    QCoro::Task<DeliveryResult> requestLocalStats(quint32 num) const;
    // Sends the own position to node `num` and asks for its position. Packet id, own check and
    // own row, send; raises when not connected or when the own node has no point.
    QCoro::Task<DeliveryResult> exchangePosition(quint32 num) const;
    // Sends the own user record to node `num` and asks for its record. Own check and own row,
    // packet id, send; raises when not connected or when the own row is not stored yet.
    QCoro::Task<DeliveryResult> exchangeNodeInfo(quint32 num) const;
    // The own position and user record to everybody, wanting no answer; as the exchanges.
    QCoro::Task<DeliveryResult> broadcastPosition() const;
    QCoro::Task<DeliveryResult> broadcastNodeInfo() const;
    // Asks for the way to node `num` and back. Own check, packet id, then the request's row is
    // stored (unanswered) before the packet goes out; the packet router writes the answer into
    // it. A send that raises removes the row again and raises on; a delivery that failed keeps
    // it, and it reads as unanswered after a while.
    QCoro::Task<TracerouteSent> traceroute(quint32 num) const;
    // Marks node `num` favourite or not in the radio; the row follows only when the radio
    // acknowledged. True when it did.
    QCoro::Task<bool> setFavorite(quint32 num, bool favorite) const;
    // Marks node `num` ignored or not: in the row at once (whatever the radio), then, with
    // `tellRadio`, in the radio too (which raises when not connected). True without the radio
    // part, else whether the radio acknowledged.
    QCoro::Task<bool> setIgnored(quint32 num, bool ignored, bool tellRadio) const;
    // Removes node `num` from the radio's list; the row goes only when the radio acknowledged.
    QCoro::Task<bool> remove(quint32 num) const;

private:
    struct Bindings;
    using BindingsPtr = std::shared_ptr<const Bindings>;

    static QCoro::Task<DeliveryResult> _request(
        BindingsPtr bindings, quint32 num, meshtastic::Telemetry request);
    static QCoro::Task<DeliveryResult> _sharePosition(
        BindingsPtr bindings, quint32 to, bool wantAnswer);
    static QCoro::Task<DeliveryResult> _shareUser(
        BindingsPtr bindings, quint32 to, bool wantAnswer);
    static QCoro::Task<TracerouteSent> _traceroute(BindingsPtr bindings, quint32 num);
    // Sends one admin message to the own node; true only when the radio acknowledged it.
    static QCoro::Task<bool> _admin(BindingsPtr bindings, meshtastic::AdminMessage message);
    static QCoro::Task<bool> _setFavorite(BindingsPtr bindings, quint32 num, bool favorite);
    static QCoro::Task<bool> _setIgnored(
        BindingsPtr bindings, quint32 num, bool ignored, bool tellRadio);
    static QCoro::Task<bool> _remove(BindingsPtr bindings, quint32 num);
    // The own node's point as a position stamped now; raises without an own node or a point.
    static QCoro::Task<meshtastic::Position> _ownPosition(BindingsPtr bindings);
    // The own node's user record; raises without an own node or its row.
    static QCoro::Task<meshtastic::User> _ownUser(BindingsPtr bindings);

    BindingsPtr m_bindings;
};

} // namespace korvane
