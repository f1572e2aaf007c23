/*
 * Sends admin messages to the own node one packet at a time and turns each delivery into a bool or
 * an exception. send builds the packet, awaits the radio session's future and passes the result to
 * outcomeOf; transaction is made of send calls alone, each awaited before the next starts. The
 * shared Bindings are const, and the coroutines work on copies taken before their first wait.
 */
#include "data/settings/admin_settings.h"

#include "core/proto/message_codec.h"
#include "data/settings/private_key_vault.h"
#include "data/settings/save_error.h"

#include "meshtastic/portnums.pb.h"

#include <QCoroFuture>

namespace korvane {

struct AdminSettings::Bindings {
    SendPacket sendPacket;
    OwnNum ownNum;
    NextId nextId;
    std::shared_ptr<PrivateKeyVault> keyVault;
};

namespace {

    // The delivery as the writer's outcome, checked in this order.
    bool outcomeOf(const DeliveryResult& result)
    {
        switch (result.status()) {
        case DeliveryStatus::disconnected:
            // Taken by the radio before the link dropped: it restarts to apply the change.
            if (result.sent())
                return true;
            throw SaveError::linkLost();
        case DeliveryStatus::failed:
            // A failed result may carry no routing error; NONE then fills in, so nodeError still
            // gets a code.
            throw SaveError::nodeError(result.error().value_or(meshtastic::Routing_Error_NONE));
        case DeliveryStatus::acked:
            return true;
        case DeliveryStatus::timeout:
        case DeliveryStatus::rejected:
            return false;
        }
        // Reached by a status value that has no case above; it counts as not confirmed.
        return false;
    }

} // namespace

AdminSettings::AdminSettings(
    SendPacket sendPacket, OwnNum ownNum, NextId nextId, std::shared_ptr<PrivateKeyVault> keyVault)
    : m_bindings(std::make_shared<const Bindings>(Bindings {
        std::move(sendPacket), std::move(ownNum), std::move(nextId), std::move(keyVault) }))
{
}

std::optional<quint32> AdminSettings::ownNum() const
{
    // Calling an empty std::function throws std::bad_function_call, so a missing callback is
    // reported as no node number, which send turns into notConnected.
    return m_bindings->ownNum ? m_bindings->ownNum() : std::nullopt;
}

const std::shared_ptr<PrivateKeyVault>& AdminSettings::keyVault() const
{
    return m_bindings->keyVault;
}

QCoro::Task<bool> AdminSettings::send(meshtastic::AdminMessage message, bool response) const
{
    // Everything the send needs is taken before the first wait.
    const std::shared_ptr<const Bindings> bindings = m_bindings;
    // This goes through `this`, so it has to stay ahead of the co_await.
    const std::optional<quint32> own = ownNum();
    if (!own)
        throw SaveError::notConnected();

    meshtastic::MeshPacket packet;
    packet.set_to(*own);
    // Drawn after the connection check, so a send that is turned away uses up no id.
    packet.set_id(bindings->nextId());
    packet.set_want_ack(true);
    packet.set_priority(meshtastic::MeshPacket_Priority_RELIABLE);
    meshtastic::Data* data = packet.mutable_decoded();
    data->set_portnum(meshtastic::ADMIN_APP);
    data->set_payload(proto::toBuffer(message).toStdString());
    // Only a get request carries the flag; a set leaves it out altogether.
    if (response)
        data->set_want_response(true);

    // sendPacket takes the packet by reference; it lives in the coroutine frame and so outlasts
    // the wait.
    const DeliveryResult result = co_await bindings->sendPacket(packet);
    co_return outcomeOf(result);
}

QCoro::Task<bool> AdminSettings::transaction(QList<meshtastic::AdminMessage> messages) const
{
    const AdminSettings self = *this;
    meshtastic::AdminMessage begin;
    begin.set_begin_edit_settings(true);
    if (!co_await self.send(begin))
        co_return false;
    for (const meshtastic::AdminMessage& message : messages) {
        // With messages A, B and C and a false for B, the sends made are begin, A and B.
        if (!co_await self.send(message))
            co_return false;
    }
    meshtastic::AdminMessage commit;
    commit.set_commit_edit_settings(true);
    co_return co_await self.send(commit);
}

} // namespace korvane
