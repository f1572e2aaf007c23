#include "features/settings/section/number_entry.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(NumberEntryTest, IntegersAreStrictDecimals)
    {
        struct IntegerCase {
            const char16_t* text;
            std::optional<qint64> number;
        };
        constexpr qint64 top = std::numeric_limits<qint64>::max();
        constexpr qint64 bottom = std::numeric_limits<qint64>::min();
        const IntegerCase integerCases[] = {
            { u"45", 45 },
            { u"0", 0 },
            { u"-5", -5 },
            { u"+7", 7 },
            { u"007", 7 },
            { u"12abc", std::nullopt },
            { u"", std::nullopt },
            { u"-", std::nullopt },
            { u" 5", std::nullopt },
            { u"5 ", std::nullopt },
            { u"1.5", std::nullopt },
            { u"1e3", std::nullopt },
            { u"0x10", std::nullopt },
            { u"NaN", std::nullopt },
            { u"١٢", std::nullopt },
            // Beyond 64 bits: the nearest end, which the field's range then clamps.
            { u"99999999999999999999999", top },
            { u"-99999999999999999999999", bottom },
            { u"9223372036854775807", top },
            { u"-9223372036854775808", bottom },
        };
        for (const IntegerCase& c : integerCases) {
            SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
            EXPECT_EQ(NumberEntry::parseInteger(QString::fromUtf16(c.text)), c.number);
        }
    }

    TEST(NumberEntryTest, RealsReadACommaAsAPointAndAreFinite)
    {
        struct RealCase {
            const char16_t* text;
            std::optional<double> number;
        };
        const RealCase realCases[] = {
            { u"869,525", 869.525 },
            { u"869.525", 869.525 },
            { u"12,5", 12.5 },
            { u"-0.25", -0.25 },
            { u"+3", 3.0 },
            { u"1e3", 1000.0 },
            { u"2.5E-1", 0.25 },
            { u"1e-400", std::nullopt },
            { u"1e309", std::nullopt },
            { u"-1e309", std::nullopt },
            { u"NaN", std::nullopt },
            { u"inf", std::nullopt },
            { u"Infinity", std::nullopt },
            { u"12abc", std::nullopt },
            { u"", std::nullopt },
            { u"1,2,3", std::nullopt },
            { u"1.", std::nullopt },
            { u".5", std::nullopt },
            { u"1e", std::nullopt },
            { u" 1", std::nullopt },
            { u"0x1p3", std::nullopt },
        };
        for (const RealCase& c : realCases) {
            SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
            EXPECT_EQ(NumberEntry::parseReal(QString::fromUtf16(c.text)), c.number);
        }
    }

    TEST(NumberEntryTest, RealTextIsShortestRoundTrip)
    {
        struct TextCase {
            double number;
            const char16_t* text;
        };
        const TextCase textCases[] = {
            { 3.0, u"3" },
            { 0.0, u"0" },
            { -12.0, u"-12" },
            { 868.5, u"868.5" },
            { 869.525, u"869.525" },
            { 0.1 + 0.2, u"0.30000000000000004" },
            { 1e20, u"1e+20" },
        };
        for (const TextCase& c : textCases) {
            SCOPED_TRACE(c.number);
            const QString text = NumberEntry::realText(c.number);
            EXPECT_EQ(text, QString::fromUtf16(c.text));
            EXPECT_EQ(NumberEntry::parseReal(text), c.number);
        }
    }

    TEST(NumberEntryTest, AnInputKeepsATextThatMeansTheCurrentNumber)
    {
        struct KeepCase {
            const char16_t* shown;
            const char16_t* current;
            bool numeric;
            bool keeps;
        };
        const KeepCase keepCases[] = {
            { u"12,5", u"12.5", true, true },
            { u"12.50", u"12.5", true, true },
            { u"010", u"10", true, true },
            { u"5", u"10", true, false },
            { u"45", u"30", true, false },
            { u"12abc", u"12", true, false },
            { u"", u"0", true, false },
            { u"abc", u"abc", false, true },
            { u"12,5", u"12.5", false, false },
        };
        for (const KeepCase& c : keepCases) {
            SCOPED_TRACE(QString::fromUtf16(c.shown).toStdString());
            EXPECT_EQ(NumberEntry::keepsText(
                          QString::fromUtf16(c.shown), QString::fromUtf16(c.current), c.numeric),
                c.keeps);
        }
    }

} // namespace
} // namespace korvane
