/*
 * Pins two conversions by table: a node number to its text id, and degrees to a 32-bit integer in
 * units of one ten-millionth of a degree.
 */
#include "core/proto/mesh.h"
#include "core/proto/node_num.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
        // 171 is ab in hexadecimal and becomes !000000ab: leading zeros are kept, so the text has
        // nine characters for each number.
        for (const auto& c : nodeIdCases) {
            SCOPED_TRACE(c.num);
            EXPECT_EQ(proto::nodeIdString(c.num), QString::fromUtf16(c.text));
        }
    }

    TEST(DegreesE7, RoundsToTheNearestUnitAndStaysInTheField)
    {
        constexpr qint32 most = std::numeric_limits<qint32>::max();
        constexpr qint32 least = std::numeric_limits<qint32>::min();
        struct Case {
            double degrees;
            qint32 scaled;
        };
        const Case cases[] = {
            { 59.94, 599400000 },
            { -33.8688197, -338688197 },
            { 180, 1800000000 },
            { -180, -1800000000 },
            { 0.00000006, 1 },
            { -0.00000006, -1 },
            { 0.00000004, 0 },
            { 215, most },
            { -215, least },
            { std::numeric_limits<double>::infinity(), most },
            { -std::numeric_limits<double>::infinity(), least },
            { std::numeric_limits<double>::quiet_NaN(), 0 },
        };
        // 0.00000006 degrees is 0.6 units and rounds to 1, while 0.4 units rounds to 0. 215
        // degrees would be 2150000000, above the limit of 2147483647, so it is clamped, as
        // infinity is. NaN has no nearest number and gives 0.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.degrees);
            EXPECT_EQ(proto::degreesE7(c.degrees), c.scaled);
        }
    }

} // namespace
} // namespace korvane
