#pragma once

#include "core/radio/delivery_status.h"
#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

#include <QString>

#include <optional>

namespace korvane {

// The outcome of one packet handed to the send queue: its status, whether the radio had taken the
// packet when the link went down, and, for answered packets, the routing error and the proof
// status of the acknowledgement. An immutable value; every send resolves to exactly one.
class KORVANE_APP_EXPORT DeliveryResult {
public:
    explicit DeliveryResult(DeliveryStatus status, bool sent = false,
        std::optional<meshtastic::Routing_Error> error = std::nullopt,
        std::optional<meshtastic::MeshPacket_AckProofStatus> ackProof = std::nullopt);

    DeliveryStatus status() const { return m_status; }
    // True only when the radio had accepted the packet and it was waiting for its acknowledgement
    // when the link went down.
    bool sent() const { return m_sent; }
    // The routing error of a failed delivery.
    std::optional<meshtastic::Routing_Error> error() const { return m_error; }
    // The proof status of the routing packet that answered (acked and failed results).
    std::optional<meshtastic::MeshPacket_AckProofStatus> ackProof() const { return m_ackProof; }

    // The status name, followed by the error's name in parentheses when there is one:
    // "acked", "failed(NO_ROUTE)".
    QString toString() const;

    friend bool operator==(const DeliveryResult&, const DeliveryResult&) = default;

private:
    DeliveryStatus m_status;
    bool m_sent;
    std::optional<meshtastic::Routing_Error> m_error;
    std::optional<meshtastic::MeshPacket_AckProofStatus> m_ackProof;
};

} // namespace korvane
