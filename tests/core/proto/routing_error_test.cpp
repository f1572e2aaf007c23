/*
 * Checks that the error number in an encoded Routing reply comes back as it was sent, whether or
 * not the schema lists it. The table's hex is decoded, passed through routingError and compared as
 * a plain int, because an unlisted number has no enumerator to compare with. The second test sets
 * that lookup against the generated accessor for the same bytes.
 */
#include "core/proto/routing_error.h"

#include "core/proto/enum_values.h"
#include "core/proto/message_codec.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

    struct RoutingErrorCase {
        const char* name;
        const char* wire; // the encoded Routing
        int expected;
    };

    // 0x18 is the errorReason tag; 0x63 is 99 and the ten-byte varint is -2, both unlisted.
    constexpr RoutingErrorCase routingErrorCases[] = {
        { "empty reply", "", 0 },
        { "listed NONE", "18 00", 0 },
        { "listed NO_ROUTE", "18 01", 1 },
        { "listed PKI_SEND_FAIL_PUBLIC_KEY", "18 27", 39 },
        { "unlisted 10", "18 0a", 10 },
        { "unlisted 99", "18 63", 99 },
        { "unlisted negative", "18 fe ff ff ff ff ff ff ff ff 01", -2 },
        { "unlisted, then listed", "18 63 18 05", 5 },
        { "two unlisted: the last wins", "18 63 18 64", 100 },
        { "route reply only", "12 00", 0 },
        { "unknown tag with the same number elsewhere", "48 63", 0 },
    };

    TEST(RoutingError, ReadsListedAndUnlistedNumbers)
    {
        for (const auto& c : routingErrorCases) {
            SCOPED_TRACE(c.name);
            const auto routing = proto::fromBuffer<meshtastic::Routing>(test::fromHex(c.wire));
            EXPECT_EQ(int(proto::routingError(routing)), c.expected);
        }
    }

    TEST(RoutingError, UnlistedNumberHasNoNameButKeepsItsValue)
    {
        const auto routing = proto::fromBuffer<meshtastic::Routing>(test::fromHex("18 63"));
        // Protobuf moves an unlisted number to the unknown fields, so the generated accessor alone
        // can't tell error 99 from success.
        EXPECT_EQ(routing.error_reason(), meshtastic::Routing::NONE); // what the schema reads
        EXPECT_TRUE(proto::nameOf(proto::routingError(routing)).isEmpty());
        EXPECT_EQ(int(proto::routingError(routing)), 99);
    }

} // namespace
} // namespace korvane
