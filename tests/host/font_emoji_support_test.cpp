#include "host/font_emoji_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Drawable: what some installed font has a glyph for. The test machines have DejaVu, which
    // draws the classic smiley but no joined family sequence and nothing in the private planes.
    TEST(FontEmojiSupportTest, TellsDrawableFromUndrawableEmoji)
    {
        FontEmojiSupport emoji;
        struct Case {
            QString text;
            bool drawable;
        };
        const Case cases[] = {
            { u"☺"_s, true },
            { u"♥"_s, true },
            { QString::fromUcs4(U"\U000F0000"), false }, // private use: no font draws it
            { QString(), false },
            { u" "_s, false },
            // Without a font that knows the sequence, its parts would show side by side.
            { QString::fromUcs4(U"\u263A\u200D\u2665"), false },
            // A tone on an emoji that takes none: two pictures.
            { QString::fromUcs4(U"\U0001F600\U0001F3FB"), false },
            // With the colour emoji font of the setup script: one picture each.
            { QString::fromUcs4(U"\U0001F44D\U0001F3FD"), true },
            { QString::fromUcs4(U"\U0001F1F7\U0001F1FA"), true },
            { QString::fromUcs4(U"\u2764\uFE0F"), true },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            EXPECT_EQ(emoji.canDraw(c.text), c.drawable);
        }
    }

} // namespace
} // namespace korvane
