/*
 * Checks a Base64 decoder that accepts exactly one spelling for given bytes. Known texts must
 * decode to known bytes, altered spellings must give nullopt, and what Qt encodes must come back
 * unchanged in both alphabets. Padding is required in the url alphabet too, as the round trip
 * keeps Qt's trailing equals signs.
 */
#include "core/common/strict_base64.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using base64::Alphabet;

    TEST(StrictBase64Test, ReadsCanonicalTextOfBothAlphabets)
    {
        struct Case {
            const char16_t* text;
            Alphabet alphabet;
            const char* hex;
        };
        // In AQ== the letters stand for 0 and 16, bits 000000 010000: the first eight make 01 and
        // the four left over are zero. The pair fb ff needs the values 62 and 63, the two places
        // where the alphabets differ.
        const std::array cases {
            Case { u"", Alphabet::standard, "" },
            Case { u"AQ==", Alphabet::standard, "01" },
            Case { u"AQI=", Alphabet::standard, "01 02" },
            Case { u"AQID", Alphabet::standard, "01 02 03" },
            Case { u"+/8=", Alphabet::standard, "fb ff" },
            Case { u"-_8=", Alphabet::url, "fb ff" },
            Case { u"AAECAwQFBgcICQoLDA0ODw==", Alphabet::standard,
                "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
            const auto bytes = base64::decodeStrict(QString::fromUtf16(c.text), c.alphabet);
            // The result is dereferenced below, so a refusal must end the test here.
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(test::hexText(*bytes), test::hexText(test::fromHex(c.hex)));
        }
    }

    // Everything a lenient decoder would turn into some bytes without a word.
    TEST(StrictBase64Test, RefusesWhatALenientDecoderWouldAccept)
    {
        struct Case {
            const char* why;
            const char16_t* text;
            Alphabet alphabet;
        };
        // R is 17, bits 010001, so AR== leaves 0001 behind its one byte; J is 9, bits 001001, and
        // leaves 01 behind two bytes. Dropping those bits would give several texts the same bytes.
        // A fifth character alone carries six bits, too few for a byte.
        const std::array cases {
            Case { "padding left out", u"AQ", Alphabet::standard },
            Case { "one padding character short", u"AQ=", Alphabet::standard },
            Case { "length that no padding completes", u"AQIDB", Alphabet::standard },
            Case { "stray bits in the last character", u"AR==", Alphabet::standard },
            Case { "stray bits before one padding character", u"AQJ=", Alphabet::standard },
            Case { "padding in the middle", u"AQ==AQ==", Alphabet::standard },
            Case { "three padding characters", u"A===", Alphabet::standard },
            Case { "only padding", u"====", Alphabet::standard },
            Case { "padding inside a group", u"AQ=D", Alphabet::standard },
            Case { "a blank inside", u"AQ I=", Alphabet::standard },
            Case { "a line break at the end", u"AQI=\n", Alphabet::standard },
            Case { "a character of no alphabet", u"AQ*=", Alphabet::standard },
            Case { "a letter outside ASCII", u"AQЖ=", Alphabet::standard },
            Case { "url alphabet read as standard", u"-_8=", Alphabet::standard },
            Case { "standard alphabet read as url", u"+/8=", Alphabet::url },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.why);
            // A refusal is nullopt, which differs from the empty byte array that empty text gives.
            EXPECT_EQ(base64::decodeStrict(QString::fromUtf16(c.text), c.alphabet), std::nullopt);
        }
    }

    TEST(StrictBase64Test, ReadsBackWhatQtWritesForEveryLength)
    {
        QByteArray bytes;
        // The bytes are compared before the next one is appended, so they number exactly `length`.
        // Running through consecutive lengths covers endings with zero, one and two padding
        // characters.
        for (int length = 0; length < 70; ++length) {
            SCOPED_TRACE(length);
            EXPECT_EQ(
                base64::decodeStrict(QString::fromLatin1(bytes.toBase64()), Alphabet::standard),
                bytes);
            EXPECT_EQ(base64::decodeStrict(
                          QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding)),
                          Alphabet::url),
                bytes);
            // The value wraps modulo 256. Starting at ff yields the sextet 63 at once, so the two
            // alphabets already differ at length 1.
            bytes.append(char(0xff - length * 7));
        }
    }

} // namespace
} // namespace korvane
