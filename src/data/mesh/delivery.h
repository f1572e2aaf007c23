#pragma once

#include "data/database/messages_table.h"
#include "korvane_app_export.h"

#include <QString>

namespace korvane {

// The delivery of an own message as its bubble shows it.
enum class Delivery {
    sending,
    failed,
    delivered,
    proven, // the recipient's signed acknowledgement checked out
    forged, // an acknowledgement came whose proof did not check out
};

// The delivery shown for a message row: from its acknowledgement state and, once acknowledged,
// the proof status of the acknowledgement.
KORVANE_APP_EXPORT Delivery deliveryOf(const Message& message);

// The tooltip of the delivery icon. A failure names the routing error by its name, or by its
// number when the protocol does not list it (a newer firmware's error still reads as an error).
KORVANE_APP_EXPORT QString deliveryHint(const Message& message);

} // namespace korvane
