/*
 * Checks how doubles become decimal text, how they are rounded, and how typed text is read back.
 * Formatting is compared with a table of hand-written texts, then with a sweep whose expected
 * values come from integer arithmetic alone, so the check does not share the floating-point steps
 * it tests. The sweep also ties the text form to the numeric rounding, since both are compared
 * with the same integer magnitude. Parsing stands apart and has to refuse special values and
 * overflow as well as malformed text.
 */
#include "core/common/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    // The expected text is UTF-8 and goes through fromUtf8, because the infinity sign takes
    // several bytes.
    struct TextCase {
        double value;
        int decimals;
        char16_t separator;
        const char* text;
    };

    // The stored binary value decides the result, not the decimal literal. 2.675 is stored
    // slightly below the midpoint, so it gives 2.67; multiplying by 100 first would round the
    // product to exactly 267.5 and wrongly give 2.68. 0.035 is stored slightly above its midpoint
    // and gives 0.04.
    const TextCase textCases[] = {
        // Exact binary ties go away from zero (printf and QString::number give 4.12, -0.2, 6.2, 2).
        { 4.125, 2, u'.', "4.13" },
        { -0.25, 1, u',', "-0,3" },
        { 6.25, 1, u',', "6,3" },
        { 2.5, 0, u',', "3" },
        { -2.5, 0, u',', "-3" },
        { 0.5, 0, u'.', "1" },
        { 0.375, 2, u'.', "0.38" },
        { 1.9921875, 6, u'.', "1.992188" },
        // A tie that carries into a new digit.
        { 9.5, 0, u'.', "10" },
        { -99.5, 0, u'.', "-100" },
        { 9.875, 2, u',', "9,88" },
        // Decimal-looking ties whose binary value lies below or above the midpoint.
        { 1.005, 2, u'.', "1.00" },
        { 2.675, 2, u'.', "2.67" },
        { 1.015, 2, u'.', "1.01" },
        { 0.045, 2, u'.', "0.04" },
        { 0.035, 2, u'.', "0.04" },
        { -0.135, 2, u'.', "-0.14" },
        // Plain rounding, padding and large values (no grouping, no exponent).
        { 3.7, 2, u',', "3,70" },
        { 3.749, 1, u',', "3,7" },
        { 1234567.891, 2, u'.', "1234567.89" },
        { 1e21, 0, u'.', "1000000000000000000000" },
        { 0.1, 20, u'.', "0.10000000000000000555" },
        { 5e-324, 2, u'.', "0.00" },
        // Zero never carries a sign.
        { -0.04, 1, u',', "0,0" },
        { -0.0, 2, u'.', "0.00" },
        { -0.4, 0, u'.', "0" },
        { 0, 0, u'.', "0" },
        // Negative decimals count as none.
        { 12.5, -3, u'.', "13" },
        { nan, 1, u'.', "NaN" },
        { inf, 1, u'.', "∞" },
        { -inf, 1, u'.', "-∞" },
    };

    TEST(NumberText, FormatDecimalRoundsHalfAwayFromZero)
    {
        for (const TextCase& c : textCases) {
            SCOPED_TRACE(testing::Message() << c.value << " to " << c.decimals);
            EXPECT_EQ(
                formatDecimal(c.value, c.decimals, QChar(c.separator)), QString::fromUtf8(c.text));
        }
    }

    // Every multiple of 1/8 between -125 and 125 against integer arithmetic: at two decimals
    // every odd multiple is an exact tie, the others are exact.
    TEST(NumberText, EighthsMatchIntegerRounding)
    {
        for (int k = -1000; k <= 1000; ++k) {
            SCOPED_TRACE(k);
            // k/8 · 100 = 25k/2; half away from zero in integers.
            const int magnitude = (25 * std::abs(k) + 1) / 2;
            // The sign is put in front separately because the whole part of a small negative is 0
            // and would lose it: k = -1 gives magnitude 13 and the text -0.13. The padding matters
            // for whole numbers: k = 8 gives magnitude 100, whose remainder 0 must become 00.
            const QString expected = (k < 0 && magnitude != 0 ? u"-"_s : QString())
                + QString::number(magnitude / 100) + u"."_s
                + QString::number(magnitude % 100).rightJustified(2, u'0');
            EXPECT_EQ(formatDecimal(k / 8.0, 2, u'.'), expected);
            // Exact equality is fair here: the integer product and 100.0 are both exact, so the
            // division yields the double nearest to the decimal result, 0.13 for k = 1.
            EXPECT_EQ(roundHalfAwayFromZero(k / 8.0, 2), (k < 0 ? -1 : 1) * magnitude / 100.0);
        }
    }

    TEST(NumberText, RoundHalfAwayFromZeroGivesTheNearestDouble)
    {
        EXPECT_EQ(roundHalfAwayFromZero(4.125, 2), 4.13);
        EXPECT_EQ(roundHalfAwayFromZero(-0.25, 1), -0.3);
        EXPECT_EQ(roundHalfAwayFromZero(6.25, 1), 6.3);
        // Rounding half to even would give 22 here.
        EXPECT_EQ(roundHalfAwayFromZero(22.5, 0), 23);
        EXPECT_EQ(roundHalfAwayFromZero(1.005, 2), 1.0);
        EXPECT_EQ(roundHalfAwayFromZero(123.456, -1), 123);
        // Negative zero compares equal to zero, so only the signbit check below can tell that the
        // sign was dropped.
        const double zero = roundHalfAwayFromZero(-0.04, 1);
        EXPECT_EQ(zero, 0);
        EXPECT_FALSE(std::signbit(zero));
        EXPECT_TRUE(std::isnan(roundHalfAwayFromZero(nan, 2)));
        EXPECT_EQ(roundHalfAwayFromZero(-inf, 2), -inf);
    }

    TEST(NumberText, ParseFiniteDecimalReadsNumbersAndNothingElse)
    {
        struct Case {
            QString text;
            std::optional<double> value;
        };
        // Blanks around a number are tolerated, but a decimal comma is not, although formatDecimal
        // can write one. 1e999 has valid syntax and is refused because it exceeds the range of a
        // double.
        const Case cases[] = {
            { u"59.94"_s, 59.94 },
            { u"  -180 "_s, -180.0 },
            { u"+7"_s, 7.0 },
            { u"1e3"_s, 1000.0 },
            { u"59,94"_s, std::nullopt },
            { QString(), std::nullopt },
            { u"   "_s, std::nullopt },
            { u"abc"_s, std::nullopt },
            { u"12abc"_s, std::nullopt },
            { u"nan"_s, std::nullopt },
            { u"NaN"_s, std::nullopt },
            { u"inf"_s, std::nullopt },
            { u"-infinity"_s, std::nullopt },
            { u"1e999"_s, std::nullopt },
            { u"-1e999"_s, std::nullopt },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            EXPECT_EQ(parseFiniteDecimal(c.text), c.value);
        }
    }

} // namespace
} // namespace korvane
