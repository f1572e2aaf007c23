#include "core/proto/mesh.h"
#include "core/proto/node_num.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    struct NodeIdCase {
        quint32 num;
        const char16_t* text;
    };

    constexpr NodeIdCase nodeIdCases[] = {
        { 0, u"!00000000" },
        { 1, u"!00000001" },
        { 171, u"!000000ab" },
        { 255, u"!000000ff" },
        { 0xa1b2c3d4u, u"!a1b2c3d4" },
        { 0x10000000u, u"!10000000" },
        { proto::kBroadcastNum, u"!ffffffff" },
    };

    TEST(NodeIdString, IsBangAndEightLowerCaseHexDigits)
    {
        for (const auto& c : nodeIdCases) {
            SCOPED_TRACE(c.num);
            EXPECT_EQ(proto::nodeIdString(c.num), QString::fromUtf16(c.text));
        }
    }

} // namespace
} // namespace korvane
