#pragma once

#include "core/radio/delivery_result.h"
#include "data/database/messages_table.h"
#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class AppDatabase;
class LocalTime;

// The named arguments of a text send.
struct MessageSendOptions {
    // A reaction: the text is an emoji answering `replyId`.
    bool emoji = false;
    // The packet id of the message this one answers; 0 counts as none.
    std::optional<quint32> replyId {};
};

// Turns a text the user wrote into a stored, transmitted and tracked message of the active node
// database: the row is stored pending before the packet goes out, and the delivery result of the
// radio session's send queue becomes the row's acknowledgement state (routing replies that come
// later are the packet router's business). Refusals (not connected, too long, a direct target
// that cannot be written to) raise MessageSendError before anything is stored or sent; the send
// itself never raises, and a failing database write reaches the caller.
//
// Bound to the radio session through three plain functions (its sendPacket, the own node number
// while the session is ready, the send queue's nextId), like every service that sends for the
// user. A cheap value: copies share the bindings and every operation keeps its own copy, so an
// operation in flight never depends on the object it was started from. The database is watched
// rather than owned: an outcome that arrives after the node database was destroyed fails with a
// DatabaseError instead of writing into freed memory. UI thread only; any number of sends may
// wait for their results at once.
class KORVANE_APP_EXPORT MessageSender {
public:
    using SendPacket = std::function<QFuture<DeliveryResult>(meshtastic::MeshPacket& packet)>;
    // The own node number while the session is ready; none otherwise.
    using OwnNum = std::function<std::optional<quint32>()>;
    using NextId = std::function<quint32()>;

    // `db` is the active node database; the current time comes from its clock, local times from
    // `localTime` (which must outlive the sender and its operations).
    MessageSender(AppDatabase& db, SendPacket sendPacket, OwnNum ownNum, NextId nextId);
    MessageSender(
        AppDatabase& db, SendPacket sendPacket, OwnNum ownNum, NextId nextId, LocalTime& localTime);

    // Sends `text` to everyone on channel slot `slot`, stored under the chat's `channelKey`.
    // Completes when the outcome is stored.
    QCoro::Task<void> sendToChannel(
        quint32 slot, QString channelKey, QString text, MessageSendOptions options = {}) const;
    // Sends `text` to node `to` alone, encrypted to its stored public key, on slot 0.
    QCoro::Task<void> sendDirect(quint32 to, QString text, MessageSendOptions options = {}) const;
    // Sends a stored own message again under a new packet id: the row keeps its id and place and
    // goes back to pending; a late acknowledgement of the old id then changes nothing. Rows that
    // are not the user's or have no channel slot are left alone, and so is a row deleted before
    // its new id could be written (nothing is sent for it). A direct row's target is checked
    // again and may raise as a new send does, leaving the row unchanged.
    QCoro::Task<void> retry(Message row) const;

private:
    struct Bindings;
    // What one transmission carries.
    struct Outgoing {
        quint32 to = 0;
        quint32 slot = 0;
        QString text;
        std::optional<quint32> replyId;
        bool emoji = false;
    };

    static QCoro::Task<void> _new(
        std::shared_ptr<const Bindings> bindings, Outgoing outgoing, QString channelKey);
    static QCoro::Task<void> _transmit(std::shared_ptr<const Bindings> bindings, quint32 packetId,
        Outgoing outgoing, std::optional<QByteArray> key);
    // The stored key of a direct target; raises MessageSendError when none can be used.
    static QCoro::Task<QByteArray> _publicKey(std::shared_ptr<const Bindings> bindings, quint32 to);

    std::shared_ptr<const Bindings> m_bindings;
};

} // namespace korvane
