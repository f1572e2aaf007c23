#include "core/proto/routing_error.h"

#include <google/protobuf/unknown_field_set.h>

#include <cstdint>

namespace korvane::proto {

meshtastic::Routing_Error routingError(const meshtastic::Routing& routing)
{
    if (routing.has_error_reason())
        return routing.error_reason();
    const int tag = meshtastic::Routing::kErrorReasonFieldNumber;
    const google::protobuf::UnknownFieldSet& unknown = routing.unknown_fields();
    // The last occurrence wins, as it would for a listed number.
    for (int i = unknown.field_count() - 1; i >= 0; --i) {
        const google::protobuf::UnknownField& field = unknown.field(i);
        if (field.number() == tag && field.type() == google::protobuf::UnknownField::TYPE_VARINT)
            // An enum travels as an int32 varint: negative numbers fill all 64 bits.
            return static_cast<meshtastic::Routing_Error>(
                static_cast<std::int32_t>(field.varint()));
    }
    return meshtastic::Routing::NONE;
}

} // namespace korvane::proto
