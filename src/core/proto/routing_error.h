#pragma once

#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

// The error a routing reply carries, including numbers that a newer firmware added to the list.
namespace korvane::proto {

// The error number of `routing`: the listed errorReason when that member is set; otherwise the
// last errorReason number the decoder kept among the unknown data because the schema does not
// list it; otherwise NONE. The schema's closed enum reads an unlisted number as NONE, which would
// turn a newer firmware's failure into an acknowledgement, so every reader of routing replies
// asks here instead of reading error_reason(). The enum has int as its underlying type and holds
// an unlisted number as is; nameOf() of such a value is empty.
KORVANE_APP_EXPORT meshtastic::Routing_Error routingError(const meshtastic::Routing& routing);

} // namespace korvane::proto
