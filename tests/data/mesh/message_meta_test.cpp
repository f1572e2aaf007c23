/*
 * Checks the small texts and flags shown with a message: whether its body is emoji only, the
 * signal line of a directly heard row, and the list of its ids. Each table starts from one valid
 * row or text and changes a field or two per case, with the row helpers copying the base. The
 * first test checks the regular expression library itself, since the emoji cases mean little if it
 * rejects the properties they depend on.
 */
#include "data/mesh/message_meta.h"

#include "message_rows.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // The emoji test relies on PCRE2 knowing the Unicode emoji properties (10.40 and later);
    // an older library would reject the pattern and every text would count as plain text.
    TEST(MessageMeta, ThisPcre2KnowsTheEmojiProperties)
    {
        const QRegularExpression pattern(
            uR"(\A(?:\p{Extended_Pictographic}|\p{Emoji_Modifier}|\p{Regional_Indicator})+\z)"_s);
        // Stops the test here when the pattern is rejected, with the library's own message,
        // because the matches below would then say nothing about the emoji.
        ASSERT_TRUE(pattern.isValid()) << pattern.errorString().toStdString();
        // Four code points that together use each alternative: a thumbs up, a skin tone and two
        // regional indicators that form a flag.
        EXPECT_TRUE(pattern.match(u"\U0001F44D\U0001F3FD\U0001F1F7\U0001F1FA"_s).hasMatch());
        EXPECT_FALSE(pattern.match(u"a"_s).hasMatch());
    }

    // The text is trimmed first and must then hold 1 to 12 code points, all belonging to emoji. A
    // digit passes only as part of a keycap: "1" alone is plain text.
    TEST(MessageMeta, IsEmojiOnly)
    {
        struct Case {
            const char* name;
            QString text;
            bool emojiOnly;
        };
        const QString fire = u"\U0001F525"_s;
        // The limit counts code points, not visible signs: six flags of two code points and one
        // skin tone make 13 and fail, though far fewer signs are drawn. Joiners and variation
        // selectors are accepted between emoji, but half of a surrogate pair is not.
        const std::array cases = {
            Case { "thumbs up", u"\U0001F44D"_s, true },
            Case { "red heart with variation selector", u"\u2764\uFE0F"_s, true },
            Case { "surrounding whitespace is trimmed", u"  \U0001F44D\n"_s, true },
            Case { "skin tone", u"\U0001F44D\U0001F3FD"_s, true },
            Case { "flag", u"\U0001F1F7\U0001F1FA"_s, true },
            Case { "keycap with selector", u"1\uFE0F\u20E3"_s, true },
            Case { "keycap without selector", u"#\u20E3"_s, true },
            Case { "family joined by zero-width joiners",
                u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s, true },
            Case { "12 code points", fire.repeated(12), true },
            Case { "13 code points", fire.repeated(13), false },
            Case { "13 code points as flags and a skin tone",
                u"\U0001F1F7\U0001F1FA"_s.repeated(6) + u"\U0001F3FD"_s, false },
            Case { "emoji and letters", u"\U0001F44D ok"_s, false },
            Case { "bare digit", u"1"_s, false },
            Case { "empty", u""_s, false },
            Case { "spaces only", u"   "_s, false },
            Case { "lone surrogate", u"\U0001F44D"_s + QChar(0xD83D), false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(isEmojiOnly(c.text), c.emojiOnly);
        }
    }

    // A signal is given only for a row heard on the radio, not sent by the user, and not relayed.
    // The last is read from the hops: start and limit both known and equal.
    TEST(MessageMeta, DirectSignal)
    {
        const Message direct
            = test::with(test::received(1, 7, u"hi"_s, test::utc(u"2025-03-10T12:00:00Z"_s)),
                [](Message::Fields& f) {
                    f.hopStart = 3;
                    f.hopLimit = 3;
                    f.rxSnr = 7.5;
                    f.rxRssi = -97;
                });
        struct Case {
            const char* name;
            Message row;
            std::optional<QString> signal;
        };
        // With a start of 3, a limit of 2 means one hop was used, so the values would describe the
        // relay's signal and nothing is returned. The SNR has one decimal, so -7.25 becomes -7.3.
        const std::array cases = {
            Case { "both parts", direct, u"S 7.5 · R -97"_s },
            Case { "whole decibels keep one decimal",
                test::with(direct, [](Message::Fields& f) { f.rxSnr = 10; }), u"S 10.0 · R -97"_s },
            Case { "quarter decibels round half away from zero",
                test::with(direct, [](Message::Fields& f) { f.rxSnr = -7.25; }),
                u"S -7.3 · R -97"_s },
            Case { "SNR 0 leaves the RSSI alone",
                test::with(direct,
                    [](Message::Fields& f) {
                        // An SNR of 0 counts as unknown and drops out of the text, just like an
                        // empty value.
                        f.rxSnr = 0;
                        f.rxRssi = -90;
                    }),
                u"R -90"_s },
            Case { "RSSI unknown", test::with(direct, [](Message::Fields& f) { f.rxRssi.reset(); }),
                u"S 7.5"_s },
            Case { "neither part",
                test::with(direct,
                    [](Message::Fields& f) {
                        // One part is empty and the other is 0; both count as missing, so the
                        // result is no text at all, not an empty string.
                        f.rxSnr.reset();
                        f.rxRssi = 0;
                    }),
                std::nullopt },
            Case { "relayed once", test::with(direct, [](Message::Fields& f) { f.hopLimit = 2; }),
                std::nullopt },
            Case { "hop limit unknown",
                test::with(direct, [](Message::Fields& f) { f.hopLimit.reset(); }), std::nullopt },
            Case { "not heard on the radio",
                test::with(direct, [](Message::Fields& f) { f.heardOnRadio = false; }),
                std::nullopt },
            Case { "own message",
                test::with(direct, [](Message::Fields& f) { f.isOutgoing = true; }), std::nullopt },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(directSignal(c.row), c.signal);
        }
    }

    // The order of the pairs is part of the result: the message's id first, the sender last. The
    // sender is listed in every case, even when the row has no id.
    TEST(MessageMeta, MessageIds)
    {
        using Rows = QList<std::pair<QString, QString>>;
        const Message base
            = test::received(1, 0x1234abcd, u"hi"_s, test::utc(u"2026-03-01T09:00:00Z"_s));
        struct Case {
            const char* name;
            Message row;
            Rows rows;
        };
        // The hex form is padded to eight digits, so 255 becomes 0x000000ff.
        const std::array cases = {
            Case { "packet id", test::with(base, [](Message::Fields& f) { f.packetId = 255; }),
                { { u"ID пакета"_s, u"255"_s }, { u"ID пакета (hex)"_s, u"0x000000ff"_s },
                    { u"Отправитель"_s, u"!1234abcd"_s } } },
            Case { "packet id of all 32 bits",
                test::with(base,
                    [](Message::Fields& f) {
                        // The largest 32-bit value would turn negative in a signed 32-bit type;
                        // here it must print as 4294967295 and 0xffffffff. The mirror id set
                        // beside it is not listed, because a packet id takes its place.
                        f.packetId = 4294967295;
                        f.mirrorId = 12;
                    }),
                { { u"ID пакета"_s, u"4294967295"_s }, { u"ID пакета (hex)"_s, u"0xffffffff"_s },
                    { u"Отправитель"_s, u"!1234abcd"_s } } },
            Case { "known only to the mirror",
                test::with(base,
                    [](Message::Fields& f) {
                        // A packet id of 0 means there is none, so the mirror id is listed
                        // instead, in decimal only.
                        f.packetId = 0;
                        f.mirrorId = 4711;
                        f.fromNum = 0xab;
                    }),
                { { u"ID в зеркале"_s, u"4711"_s }, { u"Отправитель"_s, u"!000000ab"_s } } },
            Case { "neither id", test::with(base, [](Message::Fields& f) { f.packetId = 0; }),
                { { u"Отправитель"_s, u"!1234abcd"_s } } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(messageIds(c.row), c.rows);
        }
    }

} // namespace
} // namespace korvane
