/*
 * Checks how version texts are read and ordered: one table gives parseVersion texts it must accept
 * or reject, the other asks isNewerVersion about pairs. Rows run under a SCOPED_TRACE of their
 * text, and EXPECT_EQ lets the loop go on after a mismatch, so one run shows all the failing rows.
 * Both tables share the rule that a text without a readable version settles nothing: nullopt when
 * parsed, false when compared.
 */
#include "core/update/version.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    struct VersionParseCase {
        QString text;
        std::optional<Version> version;
    };

    TEST(VersionTest, ParsesTheLeadingVersion)
    {
        // A missing third number counts as 0, so "v2.1" gives 2.1.0, while a lone "1" is rejected.
        // 9223372036854775807 is the largest signed 64-bit value and still parses; one more, as
        // the third number, rejects the whole text rather than just that part.
        const std::array cases {
            VersionParseCase { u"1.4.2"_s, Version { 1, 4, 2 } },
            VersionParseCase { u"v2.1"_s, Version { 2, 1, 0 } },
            VersionParseCase { u"1.4.2-beta"_s, Version { 1, 4, 2 } },
            VersionParseCase { u"  v1.4.2 with a remark "_s, Version { 1, 4, 2 } },
            VersionParseCase { u"0.0"_s, Version { 0, 0, 0 } },
            VersionParseCase {
                u"9223372036854775807.0"_s, Version { 9223372036854775807LL, 0, 0 } },
            VersionParseCase { u"1"_s, std::nullopt },
            VersionParseCase { u""_s, std::nullopt },
            VersionParseCase { u"nightly"_s, std::nullopt },
            VersionParseCase { u"dev"_s, std::nullopt },
            VersionParseCase { u"V1.2"_s, std::nullopt },
            VersionParseCase { u"release 1.2"_s, std::nullopt },
            // Digits of other scripts are not version numbers.
            VersionParseCase { u"\u0661.\u0662"_s, std::nullopt },
            // A number past 63 bits names nothing we can compare.
            VersionParseCase { u"99999999999999999999.1"_s, std::nullopt },
            VersionParseCase { u"1.99999999999999999999"_s, std::nullopt },
            VersionParseCase { u"1.2.9223372036854775808"_s, std::nullopt },
        };
        for (const VersionParseCase& c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            EXPECT_EQ(parseVersion(c.text), c.version);
        }
    }

    struct NewerCase {
        QString a;
        QString b;
        bool newer;
    };

    TEST(VersionTest, ComparesNumbersNotText)
    {
        // Equal numbers, as in "v1.2" and "1.2.0", give false in both orders. An unreadable side
        // gives false wherever it stands: "2.0" is not newer than "dev", nor "dev" than "1.0".
        const std::array cases {
            NewerCase { u"1.10.0"_s, u"1.9.7"_s, true },
            NewerCase { u"1.9.7"_s, u"1.10.0"_s, false },
            NewerCase { u"10.0.0"_s, u"9.99.99"_s, true },
            NewerCase { u"1.2.1"_s, u"1.2"_s, true },
            NewerCase { u"2.0.0"_s, u"1.99.99"_s, true },
            NewerCase { u"1.4.2-beta"_s, u"1.4.1"_s, true },
            NewerCase { u"v1.2"_s, u"1.2.0"_s, false },
            NewerCase { u"1.2.0"_s, u"v1.2"_s, false },
            NewerCase { u"1.0.0"_s, u"1.0.0"_s, false },
            NewerCase { u"2.0"_s, u"dev"_s, false },
            NewerCase { u"dev"_s, u"1.0"_s, false },
            NewerCase { u"99999999999999999999.1"_s, u"1.0.0"_s, false },
        };
        for (const NewerCase& c : cases) {
            SCOPED_TRACE((c.a + u" vs "_s + c.b).toStdString());
            EXPECT_EQ(isNewerVersion(c.a, c.b), c.newer);
        }
    }

} // namespace
} // namespace korvane
