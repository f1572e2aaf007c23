/*
 * Checks the handling of 32-byte X25519 keys: deriving a public key, generating private keys, and
 * converting between raw bytes and Base64 text. Derivation is a task, so the tests reach it
 * through one helper that runs it to its end and tells "no public key" from a failed task. Known
 * vectors pin the derivation, repeated draws check the shape of generated keys, and a table of
 * texts checks decoding and validation side by side.
 */
#include "data/settings/security_key.h"

#include "support/task_runner.h"
#include "support/test_support.h"

#include <QSet>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Runs the derivation to its end while storeResult writes into the local result, which
    // therefore has to outlive the run. An empty result is a regular answer for bytes that are no
    // key, so the check on the error text keeps a failed task from passing as that answer.
    std::optional<QByteArray> publicOf(const QByteArray& privateKey)
    {
        std::optional<QByteArray> result;
        const test::TaskOutcome outcome
            = test::runTask(test::storeResult(SecurityKey::publicFor(privateKey), &result));
        EXPECT_EQ(test::errorText(outcome), u"<no error>"_s);
        return result;
    }

    // RFC 7748, section 6.1: both parties' keys. The private keys are not clamped there, so the
    // vectors also show that deriving clamps on the way as the radio does.
    TEST(SecurityKeyTest, PublicKeysOfTheRfc7748Vectors)
    {
        struct Case {
            const char* who;
            const char* privateKey;
            const char* publicKey;
        };
        const std::array cases {
            Case { "Alice", "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
                "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a" },
            Case { "Bob", "5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
                "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.who);
            const std::optional<QByteArray> derived
                = publicOf(QByteArray::fromHex(QByteArray(c.privateKey)));
            ASSERT_TRUE(derived);
            EXPECT_EQ(test::hexText(*derived), test::hexText(QByteArray::fromHex(c.publicKey)));
        }
    }

    TEST(SecurityKeyTest, OnlyThirtyTwoBytesHaveAPublicKey)
    {
        // 31 and 33 lie on either side of the accepted size, 0 stands for a missing key and 64 for
        // one of double length. Each has to give an empty result without a task error, which
        // publicOf checks.
        for (const qsizetype size : { 0, 31, 33, 64 }) {
            SCOPED_TRACE(size);
            EXPECT_EQ(publicOf(QByteArray(size, '\x11')), std::nullopt);
        }
    }

    TEST(SecurityKeyTest, GeneratedKeysAreClampedAndDiffer)
    {
        // A key left unclamped would pass the range checks below with a chance of 1/8 for the
        // first byte times 1/4 for the last, so 1 in 32. Over 2000 draws such a generator cannot
        // realistically slip through.
        constexpr int draws = 2000;
        QSet<QByteArray> seen;
        bool lowBitsSeen = false;
        for (int i = 0; i < draws; ++i) {
            const QByteArray key = SecurityKey::generatePrivate();
            ASSERT_EQ(key.size(), 32);
            // Clamping clears the low three bits of the first byte, which makes it a multiple of
            // 8. In the last byte it clears the top bit and sets the next one, which leaves 64 to
            // 127. The casts keep a signed char from turning bytes above 127 negative.
            const auto first = quint8(key.front());
            const auto last = quint8(key.back());
            ASSERT_EQ(first % 8, 0) << "draw " << i;
            ASSERT_GE(last, 64) << "draw " << i;
            ASSERT_LE(last, 127) << "draw " << i;
            // The bytes between are left as drawn.
            lowBitsSeen = lowBitsSeen || (quint8(key.at(1)) & 0x07) != 0;
            seen.insert(key);
        }
        // The set drops duplicates, so a single repeated key would make it smaller than the number
        // of draws.
        EXPECT_EQ(seen.size(), draws);
        EXPECT_TRUE(lowBitsSeen);
        // A generated key is its own clamped form, so its public key is what any X25519 gives.
        const QByteArray key = SecurityKey::generatePrivate();
        EXPECT_TRUE(publicOf(key).has_value());
    }

    TEST(SecurityKeyTest, EncodeAndDecodeAKey)
    {
        const QByteArray key = QByteArray::fromHex(
            "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
        const QString text = SecurityKey::encode(key);
        EXPECT_EQ(text, u"dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo="_s);
        EXPECT_EQ(SecurityKey::decode(text), key);
        EXPECT_EQ(SecurityKey::encode({}), QString());
    }

    TEST(SecurityKeyTest, DecodeAndValidationOfKeyTexts)
    {
        const QString good = u"dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo="_s;
        // 31, 32 and 33 bytes all encode to 44 characters, differing just in their padding: "==",
        // "=" and none. The length of the text therefore cannot tell a key from its neighbours;
        // the decoded size has to.
        const QString thirtyOne = QString::fromLatin1(QByteArray(31, '\x5a').toBase64());
        const QString thirtyThree = QString::fromLatin1(QByteArray(33, '\x5a').toBase64());
        // A key whose Base64 needs both alphabets' extra letters: 0xfb 0xff gives "+/" and "-_".
        const QByteArray signs = QByteArray::fromHex(
            "fbfffbfffbfffbfffbfffbfffbfffbfffbfffbfffbfffbfffbfffbfffbfffbff");
        const QString standard = SecurityKey::encode(signs);
        QString urlSafe = standard;
        urlSafe.replace(u'+', u'-').replace(u'/', u'_');
        struct Case {
            const char* name;
            QString text;
            // The two answers part on the empty text: it decodes to no key, yet it is valid,
            // because a key field may be left empty.
            bool decodes;
            bool valid;
        };
        const std::array cases {
            Case { "44 characters for 32 bytes", good, true, true },
            Case { "the standard alphabet's + and /", standard, true, true },
            Case { "empty: no key", QString(), false, true },
            Case { "31 bytes", thirtyOne, false, false },
            Case { "33 bytes", thirtyThree, false, false },
            Case { "without padding", good.chopped(1), false, false },
            Case { "URL-safe alphabet", urlSafe, false, false },
            Case { "leading blank", u" "_s + good, false, false },
            Case { "trailing blank", good + u" "_s, false, false },
            Case { "trailing newline", good + u"\n"_s, false, false },
            Case { "newline inside", good.left(20) + u"\n"_s + good.mid(20), false, false },
            Case { "blank inside", good.left(20) + u" "_s + good.mid(21), false, false },
            Case { "not Base64 at all", u"this is no key, just words of text!!!!!!!!!"_s, false,
                false },
            Case { "64 bytes of text", QString(64, u'A'), false, false },
            Case { "44 letters without padding (33 bytes)", good.left(43) + u"A"_s, false, false },
            Case { "a letter beyond Latin-1", good.left(10) + u"ж"_s + good.mid(11), false, false },
        };
        EXPECT_EQ(good.size(), 44);
        EXPECT_TRUE(standard.contains(u'+') && standard.contains(u'/'));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(SecurityKey::decode(c.text).has_value(), c.decodes);
            EXPECT_EQ(SecurityKey::isValid(c.text), c.valid);
        }
        // The table checks just that decoding succeeds; this compares the bytes, so that a wrongly
        // mapped "+" or "/" would show.
        EXPECT_EQ(SecurityKey::decode(standard), signs);
    }

} // namespace
} // namespace korvane
