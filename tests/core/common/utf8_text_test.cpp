/*
 * Checks cutting text to a limit in UTF-8 bytes without splitting a code point; the prefix length
 * comes back in UTF-16 units, and the truncated text must be exactly that prefix.
 */
#include "core/common/utf8_text.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(Utf8Text, FittingPrefixKeepsWholeCodePoints)
    {
        struct Case {
            const char* name;
            QString text;
            qsizetype maxBytes;
            qsizetype units;
        };
        const QString emoji = u"\U0001F600"_s; // 4 bytes, 2 units
        // The text aжж takes 1 + 2 + 2 bytes; with a limit of 4 the second ж would reach 5, so 2
        // units stay. A lone surrogate counts as three bytes, the size of U+FFFD in UTF-8.
        const std::array cases = {
            Case { "everything fits", u"abc"_s, 3, 3 },
            Case { "ASCII cut at the limit", u"abcdef"_s, 4, 4 },
            Case { "two-byte letter not halved", u"aжж"_s, 4, 2 },
            Case { "emoji kept whole", u"ab"_s + emoji, 5, 2 },
            Case { "emoji fits exactly", u"ab"_s + emoji, 6, 4 },
            Case { "lone surrogate counts three bytes", QString(QChar(0xD83D)) + u"a"_s, 3, 1 },
            Case { "nothing fits", emoji, 3, 0 },
            Case { "empty", QString(), 10, 0 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(utf8::fittingPrefix(c.text, c.maxBytes), c.units);
            EXPECT_EQ(utf8::truncated(c.text, c.maxBytes), c.text.first(c.units));
        }
    }

} // namespace
} // namespace korvane
