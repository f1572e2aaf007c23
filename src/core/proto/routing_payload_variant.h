#pragma once

#include "core/proto/oneof_case.h"
#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

namespace korvane::proto {

// What a Routing payload carries. An error number the schema does not list leaves the member unset
// (notSet) while errorReason reads NONE, so an acknowledgement is errorReason with NONE, never
// just NONE read from the field.
enum class Routing_PayloadVariant {
    routeRequest,
    routeReply,
    errorReason,
    notSet,
};

template <> struct OneofCaseTraits<Routing_PayloadVariant> {
    using Message = meshtastic::Routing;
    static constexpr const char* oneof = "payload_variant";
};

KORVANE_APP_EXPORT Routing_PayloadVariant whichPayloadVariant(const meshtastic::Routing& routing);

} // namespace korvane::proto
