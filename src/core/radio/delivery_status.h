#pragma once

#include "korvane_app_export.h"

#include <QString>

namespace korvane {

// The outcome of one sent packet. Values are compared by identity only; no stored data relies on
// their order.
enum class DeliveryStatus {
    acked,
    failed,
    timeout,
    rejected,
    disconnected,
};

// The value's own name, e.g. "acked".
KORVANE_APP_EXPORT QString deliveryStatusName(DeliveryStatus status);

// The text form, "DeliveryStatus." followed by the value's name.
KORVANE_APP_EXPORT QString toString(DeliveryStatus status);

} // namespace korvane
