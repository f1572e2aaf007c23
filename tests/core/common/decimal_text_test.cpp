#include "core/common/decimal_text.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(DecimalText, RoundsHalfAwayFromZeroOnTheStoredValue)
    {
        struct Case {
            double value;
            int decimals;
            QString text;
        };
        const std::array cases = {
            Case { 7.5, 1, u"7.5"_s },
            Case { 10, 1, u"10.0"_s },
            Case { 7.25, 1, u"7.3"_s },
            Case { -7.25, 1, u"-7.3"_s },
            Case { 0.125, 2, u"0.13"_s },
            // 1.005 is stored as 1.00499999999999989...
            Case { 1.005, 2, u"1.00"_s },
            Case { 9.96, 1, u"10.0"_s },
            Case { -9.96, 1, u"-10.0"_s },
            Case { 2.5, 0, u"3"_s },
            Case { -0.04, 1, u"-0.0"_s },
            Case { 0, 1, u"0.0"_s },
            Case { 1e20, 1, u"100000000000000000000.0"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.value);
            EXPECT_EQ(decimalText(c.value, c.decimals), c.text);
        }
        EXPECT_EQ(decimalText(12.25, 1, u','), u"12,3"_s);
        EXPECT_EQ(decimalText(std::numeric_limits<double>::quiet_NaN(), 1), u"nan"_s);
        EXPECT_EQ(decimalText(-std::numeric_limits<double>::infinity(), 1), u"-inf"_s);
    }

} // namespace
} // namespace korvane
