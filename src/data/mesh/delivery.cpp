/*
 * Maps a message's stored acknowledgement state to the delivery its bubble shows and to the
 * matching hint. Both functions settle the unacknowledged states in a first switch, so the proof
 * counts only once the state is acked; deliveryHint then leaves reading the proof to deliveryOf.
 */
#include "data/mesh/delivery.h"

#include "core/proto/enum_values.h"

#include "meshtastic/mesh.pb.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

Delivery deliveryOf(const Message& message)
{
    switch (message.ackState()) {
    case AckState::none:
    case AckState::pending:
        return Delivery::sending;
    case AckState::failed:
    case AckState::timeout:
    case AckState::notSent:
        return Delivery::failed;
    case AckState::acked:
        break;
    }
    // A row without a stored proof counts as ABSENT and ends in the default branch: delivered, but
    // not proven.
    switch (message.ackProof().value_or(meshtastic::MeshPacket::ACK_PROOF_ABSENT)) {
    case meshtastic::MeshPacket::ACK_PROOF_VALID:
        return Delivery::proven;
    case meshtastic::MeshPacket::ACK_PROOF_INVALID:
        return Delivery::forged;
    default:
        return Delivery::delivered;
    }
}

QString deliveryHint(const Message& message)
{
    switch (message.ackState()) {
    case AckState::none:
    case AckState::pending:
        return u"Отправляется"_s;
    case AckState::failed: {
        const qint64 number = message.ackError().value_or(meshtastic::Routing::NONE);
        // A stored number beyond int is no error the protocol could list.
        QString name
            = number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()
            ? proto::nameOf(static_cast<meshtastic::Routing_Error>(number))
            : QString();
        // Covers numbers without a name and those the range check kept from the cast: 3000000000
        // exceeds a 32-bit int and is shown as its digits.
        if (name.isEmpty())
            name = QString::number(number);
        return u"Ошибка: "_s + name;
    }
    case AckState::timeout:
        return u"Нет подтверждения"_s;
    case AckState::notSent:
        return u"Не отправлено"_s;
    case AckState::acked:
        break;
    }
    // An acked message is never sending or failed here, so the default stands for plain delivered.
    switch (deliveryOf(message)) {
    case Delivery::proven:
        return u"Доставлено, подтверждено получателем"_s;
    case Delivery::forged:
        return u"Подтверждение не прошло проверку — возможна подделка"_s;
    default:
        return u"Доставлено"_s;
    }
}

} // namespace korvane
