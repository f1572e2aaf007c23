/*
 * Stores an outgoing text as a message row, transmits it as a packet and writes the delivery
 * outcome back. New channel and direct texts go through _new(), which inserts a row; retry()
 * restarts an existing one; both end in _transmit(). For a direct target the public key is read
 * first, so a blocked target stops the send before a row is written. One packet id per attempt
 * ties the row, the packet and the outcome together.
 */
#include "data/mesh/message_sender.h"

#include "core/common/local_time.h"
#include "core/proto/node_num.h"
#include "data/database/app_database.h"
#include "data/database/database_error.h"
#include "data/mesh/direct_block.h"
#include "data/mesh/message_send_error.h"
#include "data/mesh/message_split.h"

#include "meshtastic/portnums.pb.h"

#include <QPointer>

#include <QCoroFuture>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace korvane {

// What the coroutines need, held through a shared pointer that each of them keeps for itself. They
// can therefore finish after the sender object is gone.
struct MessageSender::Bindings {
    // Becomes null when the database object is destroyed, which may happen while a send is waiting
    // for its delivery result.
    QPointer<AppDatabase> db;
    SendPacket sendPacket;
    OwnNum ownNum;
    NextId nextId;
    LocalTime* localTime = nullptr;

    // Call this anew after each co_await instead of keeping the reference: the check only holds
    // until the next suspension.
    AppDatabase& database() const
    {
        if (!db)
            throw DatabaseError(SQLITE_MISUSE, u"database is closed"_s);
        return *db;
    }

    // Takes the instant from the database's clock, so message times follow the same clock as the
    // database.
    QDateTime localNow() const
    {
        return localTime->toLocal(database().clock().now().toMSecsSinceEpoch());
    }
};

namespace {

    struct Outcome {
        AckState state = AckState::pending;
        std::optional<qint64> error;
    };

    // A refusal by the radio's queue and a dropped link are both "not sent", even when the radio
    // had taken the packet before the link went: nobody can tell whether it went on the air.
    Outcome outcomeOf(const DeliveryResult& result)
    {
        switch (result.status()) {
        case DeliveryStatus::acked:
            return { AckState::acked, std::nullopt };
        case DeliveryStatus::failed: {
            // The number as the radio sent it, listed or not, so that a newer firmware's error
            // is shown as itself and never as NONE.
            std::optional<qint64> error;
            // Without an error number from the radio the outcome is still failed, with the error
            // left empty.
            if (result.error())
                error = qint64(*result.error());
            return { AckState::failed, error };
        }
        case DeliveryStatus::timeout:
            return { AckState::timeout, std::nullopt };
        case DeliveryStatus::rejected:
        case DeliveryStatus::disconnected:
            return { AckState::notSent, std::nullopt };
        }
        // Reached only by a status value outside the listed ones.
        return { AckState::notSent, std::nullopt };
    }

    // A reply id of 0 is treated as no reply, so it is neither stored nor sent.
    std::optional<quint32> replyOf(const std::optional<quint32>& replyId)
    {
        return replyId && *replyId != 0 ? replyId : std::nullopt;
    }

} // namespace

MessageSender::MessageSender(AppDatabase& db, SendPacket sendPacket, OwnNum ownNum, NextId nextId)
    : MessageSender(
        db, std::move(sendPacket), std::move(ownNum), std::move(nextId), LocalTime::system())
{
}

// The database and localTime are kept as pointers, not owned; localTime has no null check later
// and must outlive every running send.
MessageSender::MessageSender(
    AppDatabase& db, SendPacket sendPacket, OwnNum ownNum, NextId nextId, LocalTime& localTime)
    : m_bindings(std::make_shared<const Bindings>(
        Bindings { &db, std::move(sendPacket), std::move(ownNum), std::move(nextId), &localTime }))
{
}

QCoro::Task<void> MessageSender::sendToChannel(
    quint32 slot, QString channelKey, QString text, MessageSendOptions options) const
{
    return _new(m_bindings,
        { proto::kBroadcastNum, slot, std::move(text), replyOf(options.replyId), options.emoji },
        std::move(channelKey));
}

QCoro::Task<void> MessageSender::sendDirect(
    quint32 to, QString text, MessageSendOptions options) const
{
    // A direct message uses slot 0 and an empty channel key; its target, not the slot, is what
    // makes _new() look up a public key.
    return _new(
        m_bindings, { to, 0, std::move(text), replyOf(options.replyId), options.emoji }, QString());
}

QCoro::Task<void> MessageSender::retry(Message row) const
{
    // Copied before the first suspension, because the sender and its m_bindings may be gone when
    // the coroutine resumes.
    const std::shared_ptr<const Bindings> bindings = m_bindings;
    if (!row.isOutgoing() || !row.channel())
        co_return;
    const Outgoing outgoing { quint32(row.toNum()), quint32(*row.channel()), row.body(),
        row.replyId() ? replyOf(quint32(*row.replyId())) : std::nullopt, row.emoji() != 0 };

    // The key is read again for each attempt, so a retry uses the one now stored for the node. A
    // target that is blocked by now throws here, before the row is touched.
    std::optional<QByteArray> key;
    if (outgoing.to != proto::kBroadcastNum) {
        QCoro::Task<QByteArray> lookup = _publicKey(bindings, outgoing.to);
        key = co_await std::move(lookup);
    }
    // Each attempt gets its own packet id, so a late outcome of the earlier attempt is stored
    // under the old id and not under this one.
    const quint32 packetId = bindings->nextId();
    QFuture<qint64> restart = bindings->database().restartOutgoing(
        row.id(), packetId, bindings->localNow(), key.has_value());
    const qint64 changed = co_await restart;
    // No changed row means there is nothing to restart, and the packet must not go out.
    if (changed == 0)
        co_return;
    QCoro::Task<void> transmit = _transmit(bindings, packetId, outgoing, std::move(key));
    co_await std::move(transmit);
}

QCoro::Task<void> MessageSender::_new(
    std::shared_ptr<const Bindings> bindings, Outgoing outgoing, QString channelKey)
{
    // An empty ownNum callback counts as not connected, the same as one that returns no number.
    const std::optional<quint32> own = bindings->ownNum ? bindings->ownNum() : std::nullopt;
    if (!own)
        throw MessageSendError::notConnected();
    if (messageBytes(outgoing.text) > maxMessageBytes)
        throw MessageSendError::tooLong();
    std::optional<QByteArray> key;
    if (outgoing.to != proto::kBroadcastNum) {
        QCoro::Task<QByteArray> lookup = _publicKey(bindings, outgoing.to);
        key = co_await std::move(lookup);
    }

    const quint32 packetId = bindings->nextId();
    // The slot is stored even when it is 0, since retry() gives up on a row without a channel.
    MessagesCompanion others {
        .channel = std::optional<qint64>(outgoing.slot),
        .channelKey = std::move(channelKey),
        .replyId = outgoing.replyId ? std::optional<qint64>(*outgoing.replyId) : std::nullopt,
        .emoji = outgoing.emoji ? 1 : 0,
        .pkiEncrypted = key.has_value(),
    };
    // The text is copied here, not moved, because _transmit() still needs it.
    QFuture<qint64> insert = bindings->database().insertOutgoing(MessagesCompanion::insert(
        packetId, *own, outgoing.to, outgoing.text, bindings->localNow(), std::move(others)));
    // The row must exist before the packet goes out, as the outcome is stored by packet id and
    // would otherwise find no row. If the insert fails, its exception ends the send here.
    co_await insert;

    QCoro::Task<void> transmit = _transmit(bindings, packetId, std::move(outgoing), std::move(key));
    co_await std::move(transmit);
}

QCoro::Task<void> MessageSender::_transmit(std::shared_ptr<const Bindings> bindings,
    quint32 packetId, Outgoing outgoing, std::optional<QByteArray> key)
{
    // Only what differs from the protocol's defaults is written: slot 0, no reply, no emoji and
    // no key are left out, as the radio reads them the same and the bytes count on the air.
    meshtastic::MeshPacket packet;
    packet.set_to(outgoing.to);
    packet.set_id(packetId);
    if (outgoing.slot != 0)
        packet.set_channel(outgoing.slot);
    meshtastic::Data* data = packet.mutable_decoded();
    data->set_portnum(meshtastic::TEXT_MESSAGE_APP);
    // The payload is UTF-8, where a Cyrillic letter takes two bytes: 100 of them make 200 bytes.
    data->set_payload(outgoing.text.toUtf8().toStdString());
    if (outgoing.replyId)
        data->set_reply_id(*outgoing.replyId);
    if (outgoing.emoji)
        data->set_emoji(1);
    packet.set_want_ack(true);
    if (key) {
        packet.set_pki_encrypted(true);
        packet.set_public_key(key->toStdString());
    }

    QFuture<DeliveryResult> sending = bindings->sendPacket(packet);
    // Waits for the delivery result; until then the row keeps the state it was stored with.
    const DeliveryResult result = co_await sending;
    const Outcome outcome = outcomeOf(result);
    const std::optional<qint64> proof
        = result.ackProof() ? std::optional<qint64>(*result.ackProof()) : std::nullopt;
    // The database is checked again here: if it was closed during the wait, this throws and the
    // outcome is not stored.
    QFuture<qint64> store
        = bindings->database().storeDeliveryOutcome(packetId, outcome.state, outcome.error, proof);
    co_await store;
}

QCoro::Task<QByteArray> MessageSender::_publicKey(
    std::shared_ptr<const Bindings> bindings, quint32 to)
{
    QFuture<std::optional<Node>> read = bindings->database().node(to);
    const std::optional<Node> node = co_await read;
    if (const std::optional<DirectBlock> block = directBlock(node))
        throw MessageSendError::blocked(*block);
    // Both dereferences rely on directBlock() reporting a block whenever the node row or its key
    // is absent.
    co_return *node->publicKey();
}

} // namespace korvane
