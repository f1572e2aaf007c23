/*
 * Checks that wireEnumNumber returns the number that was sent for an enum field, listed in the
 * schema or not. Each row is decoded into a User and looked up by field number, once for hw_model
 * and once for role. The results are plain ints, so unlisted numbers such as 9999 compare
 * directly.
 */
#include "core/proto/message_codec.h"
#include "core/proto/wire_enum.h"

#include "support/test_support.h"

#include "meshtastic/mesh.pb.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

    struct WireEnumCase {
        const char* name;
        const char* wire;
        int hwModel;
        int role;
    };

    // User: hw_model is tag 5 (0x28), role tag 7 (0x38); 0x8f 0x4e is 9999, 0x4d is 77.
    constexpr WireEnumCase wireEnumCases[] = {
        { "absent: the defaults", "", 0, 0 },
        { "listed values", "28 09 38 02", 9, 2 },
        { "unlisted values", "28 8f 4e 38 4d", 9999, 77 },
        { "unlisted negative", "38 fe ff ff ff ff ff ff ff ff 01", 0, -2 },
        { "unlisted, then listed", "28 8f 4e 28 09", 9, 0 },
        { "two unlisted: the last wins", "28 8f 4e 28 90 4e", 10000, 0 },
        { "same number under another tag", "48 8f 4e", 0, 0 },
    };

    TEST(WireEnum, ReadsListedAndUnlistedNumbers)
    {
        for (const auto& c : wireEnumCases) {
            SCOPED_TRACE(c.name);
            const auto user = proto::fromBuffer<meshtastic::User>(test::fromHex(c.wire));
            EXPECT_EQ(
                proto::wireEnumNumber(user, meshtastic::User::kHwModelFieldNumber), c.hwModel);
            // Both fields are read from each row, so a row that sets one also shows that its
            // number doesn't leak into the other.
            EXPECT_EQ(proto::wireEnumNumber(user, meshtastic::User::kRoleFieldNumber), c.role);
        }
    }

} // namespace
} // namespace korvane
