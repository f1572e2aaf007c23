/*
 * Checks GlyphZip, which shortens Russian text in UTF-8 by swapping Cyrillic letters for Latin
 * letters or digits of similar shape. Higher levels accept looser likenesses, so the tables give
 * the text and its byte count for each level. The rest covers levels out of range and characters
 * that must pass unchanged.
 */
#include "core/geo/glyph_zip.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    qsizetype utf8Bytes(const QString& text) { return text.toUtf8().size(); }

    TEST(GlyphZip, EachLevelSavesBytesOnRussianText)
    {
        // A Cyrillic letter takes two bytes in UTF-8 and its replacement one. "Привет" starts at
        // 12 bytes; level 1 swaps two letters for 10, level 2 two more for 8, and level 3 finds
        // nothing further. Replacing the long dash, three bytes, by a hyphen saves two.
        struct Case {
            QString text;
            std::array<qsizetype, 4> bytes; // levels 0 to 3
            std::array<QString, 4> results;
        };
        const std::array cases = {
            Case { u"Привет"_s, { 12, 10, 8, 8 },
                { u"Привет"_s, u"Пpивeт"_s, u"Пpuвem"_s, u"Пpuвem"_s } },
            Case { u"Спасибо, до встречи"_s, { 35, 27, 22, 20 },
                { u"Спасибо, до встречи"_s, u"Cпacибo, дo вcтpeчи"_s, u"Cnacuбo, go вcmpeчu"_s,
                    u"Cnacu6o, go вcmpe4u"_s } },
            Case { u"ЗДРАВСТВУЙ — ШУМ"_s, { 31, 22, 22, 17 },
                { u"ЗДРАВСТВУЙ — ШУМ"_s, u"ЗДPABCTBУЙ - ШУM"_s, u"ЗДPABCTBУЙ - ШУM"_s,
                    u"3DPABCTBYЙ - WYM"_s } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            for (int level = 0; level <= GlyphZip::maxLevel; ++level) {
                SCOPED_TRACE(level);
                const QString zipped = GlyphZip::apply(c.text, level);
                EXPECT_EQ(zipped, c.results[level]);
                EXPECT_EQ(utf8Bytes(zipped), c.bytes[level]);
                // Replacement is one character for one, so the length in UTF-16 units stays the
                // same while the bytes shrink.
                EXPECT_EQ(zipped.size(), c.text.size());
            }
        }
    }

    TEST(GlyphZip, LevelsOutsideTheRangeAndTextOutsideTheTables)
    {
        const QString text = u"Тест ёжик ш"_s;
        // Levels are clamped, not refused: -5 acts as 0, and 99 as 3.
        EXPECT_EQ(GlyphZip::apply(text, -5), text);
        EXPECT_EQ(GlyphZip::apply(text, 0), text);
        EXPECT_EQ(GlyphZip::apply(text, 99), GlyphZip::apply(text, 3));
        EXPECT_EQ(GlyphZip::apply(text, 3), u"Tecm eжuk w"_s);

        // Emoji (surrogate pairs), Latin, digits, other scripts and the empty text pass through.
        const QString untouched = u"😀👍🏽 abc 123 日本 ΑΒΓ ĀŁ"_s;
        // Runs one past the highest level, so the clamped level is covered too. The Greek capitals
        // look like Latin ones and still stay as they are.
        for (int level = 0; level <= 4; ++level)
            EXPECT_EQ(GlyphZip::apply(untouched, level), untouched);
        EXPECT_EQ(GlyphZip::apply(QString(), 3), QString());
        // A surrogate pair around letters keeps its halves together.
        EXPECT_EQ(GlyphZip::apply(u"а😀р"_s, 1), u"a😀p"_s);
    }

} // namespace
} // namespace korvane
