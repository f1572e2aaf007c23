/*
 * Checks the comparison of dotted firmware versions against a minimum 2.x.y, and the helper that
 * reads one numeric part. The tables show one rule at work: a part that is absent or unreadable is
 * 0, and the comparison goes on with that 0. Malformed text thus gives an ordinary answer instead
 * of an error.
 */
#include "data/settings/firmware_version.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(FirmwareVersionTest, AtLeastComparesMajorMinorPatchAsWholeNumbers)
    {
        struct Case {
            const char16_t* firmware;
            int minor;
            int patch;
            bool atLeast;
        };
        // The minimum's major part is fixed at 2, so "3.0.1" and "10" pass whatever the minor
        // part, while "1.99.99" fails. "v2.8" fails even against 2.0.0 because its major part
        // reads as 0. The twenty-digit major part does not fit an int and is also read as 0.
        const std::array cases {
            Case { u"2.7.12", 7, 13, false },
            Case { u"2.7.13", 7, 13, true },
            Case { u"2.7.18.fb3bf78", 7, 13, true },
            Case { u"2.7.18.abc", 7, 13, true },
            Case { u"2.7.18.abc", 8, 0, false },
            Case { u"2.8", 8, 0, true },
            Case { u"2.8.0", 8, 0, true },
            Case { u"2.9.0", 8, 5, true },
            Case { u"3.0.1", 8, 0, true },
            Case { u"10", 8, 0, true },
            Case { u"1.99.99", 8, 0, false },
            Case { u"2.6.99", 7, 0, false },
            Case { u"2.7", 7, 13, false },
            // Each part is digits only: a prefix, a suffix, a sign or a blank makes it no number.
            Case { u"v2.8", 8, 0, false },
            Case { u"v2.8", 0, 0, false },
            Case { u"2.8a", 8, 0, false },
            Case { u"2.8a.5", 0, 5, true }, // the minor part counts as 0
            Case { u"2.7.18abc", 7, 13, false },
            Case { u"2.+8", 8, 0, false },
            Case { u" 2.8", 8, 0, false },
            Case { u"2..8", 0, 8, true }, // an empty part counts as 0
            Case { u"", 0, 0, false },
            Case { u"99999999999999999999.1", 0, 0, false },
        };
        for (const Case& c : cases) {
            const QString firmware = QString::fromUtf16(c.firmware);
            SCOPED_TRACE(firmware.toStdString() + " >= 2." + std::to_string(c.minor) + "."
                + std::to_string(c.patch));
            EXPECT_EQ(firmwareAtLeast(firmware, c.minor, c.patch), c.atLeast);
        }
    }

    TEST(FirmwareVersionTest, PartsAreZeroWhenMissingOrNotANumber)
    {
        EXPECT_EQ(firmwareVersionPart(u"2.7.18.fb3bf78", 0), 2);
        EXPECT_EQ(firmwareVersionPart(u"2.7.18.fb3bf78", 1), 7);
        EXPECT_EQ(firmwareVersionPart(u"2.7.18.fb3bf78", 2), 18);
        EXPECT_EQ(firmwareVersionPart(u"2.7.18.fb3bf78", 3), 0);
        EXPECT_EQ(firmwareVersionPart(u"2.7", 2), 0);
        EXPECT_EQ(firmwareVersionPart(u"2.7.x", 2), 0);
        EXPECT_EQ(firmwareVersionPart(u"2.7.-1", 2), 0);
        // A negative index is answered with 0 like an index past the end, so callers need no range
        // check.
        EXPECT_EQ(firmwareVersionPart(u"2.7.18", -1), 0);
    }

} // namespace
} // namespace korvane
