/*
 * Keeps the outcome of a send as given and renders it as text; the constructor does not check that
 * status, error and proof fit together.
 */
#include "core/radio/delivery_result.h"

#include "core/proto/enum_values.h"

using namespace Qt::StringLiterals;

namespace korvane {

DeliveryResult::DeliveryResult(DeliveryStatus status, bool sent,
    std::optional<meshtastic::Routing_Error> error,
    std::optional<meshtastic::MeshPacket_AckProofStatus> ackProof)
    : m_status(status)
    , m_sent(sent)
    , m_error(error)
    , m_ackProof(ackProof)
{
}

QString DeliveryResult::toString() const
{
    const QString status = deliveryStatusName(m_status);
    // Tests presence, not value: a stored NONE still adds its parentheses.
    if (!m_error)
        return status;
    QString error = proto::nameOf(*m_error);
    if (error.isEmpty()) // a number the schema does not list
        error = QString::number(static_cast<int>(*m_error));
    return status + u'(' + error + u')';
}

} // namespace korvane
