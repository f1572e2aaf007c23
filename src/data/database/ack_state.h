#pragma once

#include "korvane_app_export.h"

#include <QString>

namespace korvane {

// Delivery state of a message row, stored by its position in this declaration (0 to 5).
enum class AckState {
    none, // received or mirrored messages: no delivery tracking
    pending, // sent, waiting for the delivery result
    acked, // a routing reply without error arrived
    failed, // a routing reply reported an error (ack_error holds it)
    timeout, // no acknowledgement in time
    notSent, // the radio refused the packet or the link was down
};

inline constexpr int ackStateCount = 6;

// The value's name as declared ("none", ..., "notSent").
KORVANE_APP_EXPORT QString ackStateName(AckState state);

} // namespace korvane
