/*
 * Turns node commands into packets for the radio session and hands the delivery result back,
 * touching the node database where a command needs it. The public methods only pass the shared
 * bindings by value to static coroutines, so the coroutine frames own what they use. Requests,
 * shares and traceroutes build their packet with packetOf and send it themselves; favourite,
 * ignore and removal go through _admin, whose boolean decides whether a favourite or a removal
 * reaches the row. The database is looked up again at each use, because it may be destroyed while
 * a coroutine waits.
 */
#include "data/mesh/node_actions.h"

#include "core/common/local_time.h"
#include "core/proto/mesh.h"
#include "core/proto/message_codec.h"
#include "core/proto/node_num.h"
#include "data/database/app_database.h"
#include "data/database/database_error.h"
#include "data/mesh/node_action_error.h"
#include "data/mesh/node_share.h"

#include "meshtastic/portnums.pb.h"
#include "meshtastic/telemetry.pb.h"

#include <QPointer>

#include <QCoroFuture>

#include <sqlite3.h>

#include <exception>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

struct NodeActions::Bindings {
    // QPointer becomes null when the database object is destroyed, which a plain pointer or
    // reference would not show.
    QPointer<AppDatabase> db;
    SendPacket sendPacket;
    OwnNum ownNum;
    NextId nextId;
    LocalTime* localTime = nullptr;

    // Call this again after a co_await instead of keeping the reference: the check covers only the
    // moment of the call.
    AppDatabase& database() const
    {
        if (!db)
            throw DatabaseError(SQLITE_MISUSE, u"database is closed"_s);
        return *db;
    }

    // The own node number; raises when the session is not ready.
    quint32 own() const
    {
        // An empty function counts as not ready; calling it would raise std::bad_function_call
        // instead of a NodeActionError.
        const std::optional<quint32> num = ownNum ? ownNum() : std::nullopt;
        if (!num)
            throw NodeActionError::notConnected();
        return *num;
    }
};

namespace {

    // What a packet asks of its receiver besides the payload.
    struct Wants {
        bool ack = false;
        bool response = false;
        bool reliable = false;
    };

    // `ack` asks for confirmation that the packet arrived, `response` for a reply from the
    // application on the receiving port.
    constexpr Wants answer { .ack = true, .response = true };
    // For broadcasts, where a wanted response would be asked of every node that hears the packet.
    constexpr Wants nothing {};

    // One packet of a node command. Channel, hop limit and sender stay unset: the primary
    // channel, and the radio fills in the rest.
    meshtastic::MeshPacket packetOf(quint32 to, quint32 id, meshtastic::PortNum port,
        const google::protobuf::MessageLite& payload, Wants wants)
    {
        meshtastic::MeshPacket packet;
        packet.set_to(to);
        packet.set_id(id);
        meshtastic::Data* data = packet.mutable_decoded();
        data->set_portnum(port);
        data->set_payload(proto::toBuffer(payload).toStdString());
        if (wants.response)
            data->set_want_response(true);
        if (wants.ack)
            packet.set_want_ack(true);
        if (wants.reliable)
            packet.set_priority(meshtastic::MeshPacket_Priority_RELIABLE);
        return packet;
    }

} // namespace

NodeActions::NodeActions(AppDatabase& db, SendPacket sendPacket, OwnNum ownNum, NextId nextId)
    : NodeActions(
        db, std::move(sendPacket), std::move(ownNum), std::move(nextId), LocalTime::system())
{
}

NodeActions::NodeActions(
    AppDatabase& db, SendPacket sendPacket, OwnNum ownNum, NextId nextId, LocalTime& localTime)
    : m_bindings(std::make_shared<const Bindings>(
        Bindings { &db, std::move(sendPacket), std::move(ownNum), std::move(nextId), &localTime }))
{
}

QCoro::Task<DeliveryResult> NodeActions::requestTelemetry(quint32 num, TelemetryKind kind) const
{
    return _request(m_bindings, num, telemetryKindRequest(kind));
}

QCoro::Task<DeliveryResult> NodeActions::requestLocalStats(quint32 num) const
{
    meshtastic::Telemetry request;
    // Calling the mutable accessor selects the local_stats variant with no values in it; without
    // this the request would not name the telemetry it wants.
    request.mutable_local_stats();
    return _request(m_bindings, num, std::move(request));
}

QCoro::Task<DeliveryResult> NodeActions::exchangePosition(quint32 num) const
{
    return _sharePosition(m_bindings, num, true);
}

QCoro::Task<DeliveryResult> NodeActions::exchangeNodeInfo(quint32 num) const
{
    return _shareUser(m_bindings, num, true);
}

QCoro::Task<DeliveryResult> NodeActions::broadcastPosition() const
{
    return _sharePosition(m_bindings, proto::kBroadcastNum, false);
}

QCoro::Task<DeliveryResult> NodeActions::broadcastNodeInfo() const
{
    return _shareUser(m_bindings, proto::kBroadcastNum, false);
}

QCoro::Task<TracerouteSent> NodeActions::traceroute(quint32 num) const
{
    return _traceroute(m_bindings, num);
}

QCoro::Task<bool> NodeActions::setFavorite(quint32 num, bool favorite) const
{
    return _setFavorite(m_bindings, num, favorite);
}

QCoro::Task<bool> NodeActions::setIgnored(quint32 num, bool ignored, bool tellRadio) const
{
    return _setIgnored(m_bindings, num, ignored, tellRadio);
}

QCoro::Task<bool> NodeActions::remove(quint32 num) const { return _remove(m_bindings, num); }

QCoro::Task<DeliveryResult> NodeActions::_request(
    BindingsPtr bindings, quint32 num, meshtastic::Telemetry request)
{
    // Only asked to know the radio is ready; the request goes to the node, not the own one.
    bindings->own();
    // sendPacket takes a mutable reference, so the packet is a named local; it lives in the
    // coroutine frame until the result is in.
    meshtastic::MeshPacket packet
        = packetOf(num, bindings->nextId(), meshtastic::TELEMETRY_APP, request, answer);
    QFuture<DeliveryResult> sending = bindings->sendPacket(packet);
    co_return co_await sending;
}

QCoro::Task<DeliveryResult> NodeActions::_sharePosition(
    BindingsPtr bindings, quint32 to, bool wantAnswer)
{
    // Taken before the own row is read, so a refusal in _ownPosition still uses up an id;
    // _shareUser takes its id only after the read.
    const quint32 id = bindings->nextId();
    QCoro::Task<meshtastic::Position> reading = _ownPosition(bindings);
    const meshtastic::Position position = co_await std::move(reading);
    meshtastic::MeshPacket packet
        = packetOf(to, id, meshtastic::POSITION_APP, position, wantAnswer ? answer : nothing);
    QFuture<DeliveryResult> sending = bindings->sendPacket(packet);
    co_return co_await sending;
}

QCoro::Task<DeliveryResult> NodeActions::_shareUser(
    BindingsPtr bindings, quint32 to, bool wantAnswer)
{
    QCoro::Task<meshtastic::User> reading = _ownUser(bindings);
    const meshtastic::User user = co_await std::move(reading);
    meshtastic::MeshPacket packet = packetOf(
        to, bindings->nextId(), meshtastic::NODEINFO_APP, user, wantAnswer ? answer : nothing);
    QFuture<DeliveryResult> sending = bindings->sendPacket(packet);
    co_return co_await sending;
}

QCoro::Task<TracerouteSent> NodeActions::_traceroute(BindingsPtr bindings, quint32 num)
{
    // Raises before an id is taken or a row is stored, so a refused traceroute leaves no trace in
    // the database.
    bindings->own();
    const quint32 id = bindings->nextId();
    const QDateTime now
        = bindings->localTime->toLocal(bindings->database().clock().now().toMSecsSinceEpoch());
    // The row carries the packet's own id and is stored first, so an answer that arrives while the
    // send is still pending finds it.
    QFuture<qint64> inserting = bindings->database().insertTracerouteRequest(id, num, now);
    const qint64 rowId = co_await inserting;

    // A default RouteDiscovery serialises to zero bytes; the port number alone marks the packet as
    // a traceroute request.
    meshtastic::MeshPacket packet
        = packetOf(num, id, meshtastic::TRACEROUTE_APP, meshtastic::RouteDiscovery(), answer);
    // C++ forbids co_await inside a catch handler, so the exception is kept here and the row is
    // deleted after the handler has ended.
    std::exception_ptr failure;
    std::optional<DeliveryResult> result;
    try {
        QFuture<DeliveryResult> sending = bindings->sendPacket(packet);
        result = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A request that never left must not read as waiting for an answer.
        QFuture<qint64> removing = bindings->database().deleteTraceroute(rowId);
        co_await removing;
        // The delete was awaited first, so a caller that receives this failure finds the row
        // already gone.
        std::rethrow_exception(failure);
    }
    // Without a failure `result` has been assigned, so the dereference holds. A result that
    // reports a failed delivery takes this path too.
    co_return TracerouteSent { id, *result };
}

QCoro::Task<bool> NodeActions::_admin(BindingsPtr bindings, meshtastic::AdminMessage message)
{
    const quint32 own = bindings->own();
    // Addressed to the own node number, so the radio itself is the receiver. These are the only
    // packets here sent with reliable priority.
    meshtastic::MeshPacket packet = packetOf(own, bindings->nextId(), meshtastic::ADMIN_APP,
        message, { .ack = true, .response = true, .reliable = true });
    QFuture<DeliveryResult> sending = bindings->sendPacket(packet);
    const DeliveryResult result = co_await sending;
    // Any other status gives false, so callers cannot tell why the acknowledgement is missing; a
    // failure in own() raises instead.
    co_return result.status() == DeliveryStatus::acked;
}

QCoro::Task<bool> NodeActions::_setFavorite(BindingsPtr bindings, quint32 num, bool favorite)
{
    meshtastic::AdminMessage message;
    if (favorite)
        message.set_set_favorite_node(num);
    else
        message.set_remove_favorite_node(num);
    QCoro::Task<bool> telling = _admin(bindings, std::move(message));
    const bool acked = co_await std::move(telling);
    // The radio goes first so that the row never shows a mark the radio did not confirm. If the
    // database is destroyed during the wait, the lookup below raises although the radio has
    // already acknowledged.
    if (acked) {
        QFuture<qint64> marking = bindings->database().setNodeFavorite(num, favorite);
        co_await marking;
    }
    co_return acked;
}

QCoro::Task<bool> NodeActions::_setIgnored(
    BindingsPtr bindings, quint32 num, bool ignored, bool tellRadio)
{
    // The user's wish holds here even when the radio cannot be told.
    QFuture<qint64> marking = bindings->database().setNodeIgnored(num, ignored);
    // Awaited before the radio is told, so a failing write raises here and no admin message goes
    // out.
    co_await marking;
    if (!tellRadio)
        co_return true;
    meshtastic::AdminMessage message;
    if (ignored)
        message.set_set_ignored_node(num);
    else
        message.set_remove_ignored_node(num);
    QCoro::Task<bool> telling = _admin(bindings, std::move(message));
    // The row is not rolled back: with no connection, ignoring a node with `tellRadio` marks the
    // row and then raises NodeActionError here; a missing acknowledgement gives false with the
    // mark kept.
    co_return co_await std::move(telling);
}

QCoro::Task<bool> NodeActions::_remove(BindingsPtr bindings, quint32 num)
{
    meshtastic::AdminMessage message;
    message.set_remove_by_nodenum(num);
    QCoro::Task<bool> telling = _admin(bindings, std::move(message));
    const bool acked = co_await std::move(telling);
    // Without an acknowledgement the row stays, so a node the radio may still list does not vanish
    // from the database.
    if (acked) {
        QFuture<qint64> deleting = bindings->database().deleteNode(num);
        co_await deleting;
    }
    co_return acked;
}

QCoro::Task<meshtastic::Position> NodeActions::_ownPosition(BindingsPtr bindings)
{
    const quint32 own = bindings->own();
    QFuture<std::optional<Node>> reading = bindings->database().node(own);
    const std::optional<Node> row = co_await reading;
    // A missing row and a row without a point raise the same reason. The coordinate dereferences
    // below rely on this check.
    if (!row || !hasPosition(*row))
        throw NodeActionError::noOwnPosition();
    meshtastic::Position position;
    // The position fields count units of 1e-7 degree: 55.75 becomes 557500000, and even 180
    // degrees, 1800000000, fits a signed 32-bit integer.
    position.set_latitude_i(proto::degreesE7(*row->latitude()));
    position.set_longitude_i(proto::degreesE7(*row->longitude()));
    // An altitude the field cannot hold is no altitude at all.
    if (const std::optional<qint64> altitude = row->altitude(); altitude
        && *altitude >= std::numeric_limits<qint32>::min()
        && *altitude <= std::numeric_limits<qint32>::max())
        position.set_altitude(qint32(*altitude));
    // Whole seconds since the epoch, taken when the packet is prepared; it does not tell when the
    // stored point was measured.
    position.set_time(quint32(bindings->database().clock().now().toSecsSinceEpoch()));
    co_return position;
}

QCoro::Task<meshtastic::User> NodeActions::_ownUser(BindingsPtr bindings)
{
    const quint32 own = bindings->own();
    QFuture<std::optional<Node>> reading = bindings->database().node(own);
    const std::optional<Node> row = co_await reading;
    // Only the row is needed here, so a node without coordinates can still share its user record.
    if (!row)
        throw NodeActionError::ownNodeMissing();
    co_return ownUser(*row);
}

} // namespace korvane
