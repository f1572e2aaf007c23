/*
 * Checks how stored appearance settings turn into values: the accent palette, the two readings of
 * an accent key, and the theme and orientation names. The parsers take an optional string and fall
 * back to a default when it is absent or unknown, so the tables mix exact names with near misses
 * in case or spacing. The tests share no state, and the loops trace their input so that a failure
 * names its row.
 */
#include "data/mesh/accent.h"
#include "data/mesh/app_theme.h"
#include "data/mesh/screen_orientation.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(Appearance, AccentTable)
    {
        // A palette entry as the test expects it. QRgb is laid out as 0xAARRGGBB, so the leading
        // FF in the rows means fully opaque.
        struct Row {
            QString key;
            QString title;
            QRgb color;
        };
        const std::array rows = {
            Row { u"teal"_s, u"Бирюзовый"_s, 0xFF2E9E8F },
            Row { u"green"_s, u"Зелёный"_s, 0xFF22C55E },
            Row { u"blue"_s, u"Синий"_s, 0xFF3B82F6 },
            Row { u"indigo"_s, u"Индиго"_s, 0xFF5C6BC0 },
            Row { u"purple"_s, u"Фиолетовый"_s, 0xFF8E5CC4 },
            Row { u"pink"_s, u"Розовый"_s, 0xFFD2508A },
            Row { u"orange"_s, u"Оранжевый"_s, 0xFFE67E22 },
        };
        // Has to stop the test on a mismatch: the loop uses one index for both lists, and a
        // shorter Accent::all() would be read past its end.
        ASSERT_EQ(Accent::all().size(), qsizetype(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i].key.toStdString());
            EXPECT_EQ(Accent::all()[i].key, rows[i].key);
            EXPECT_EQ(Accent::all()[i].title, rows[i].title);
            EXPECT_EQ(Accent::all()[i].color.rgba(), rows[i].color);
        }
    }

    TEST(Appearance, ParseAccentAndMentionColor)
    {
        struct Case {
            std::optional<QString> stored;
            QString accent;
            std::optional<QString> mention;
        };
        // One stored value goes through both parsers, whose fallbacks differ: "Teal" is an unknown
        // key and gives teal as the accent but green as the mention colour. In lower case, "off"
        // means no mention colour, while for the accent it is just another unknown key.
        const std::array cases = {
            Case { std::nullopt, u"teal"_s, u"green"_s },
            Case { u""_s, u"teal"_s, u"green"_s },
            Case { u"pink"_s, u"pink"_s, u"pink"_s },
            Case { u"teal"_s, u"teal"_s, u"teal"_s },
            Case { u"Teal"_s, u"teal"_s, u"green"_s },
            Case { u"off"_s, u"teal"_s, std::nullopt },
            Case { u"Off"_s, u"teal"_s, u"green"_s },
            Case { u" blue"_s, u"teal"_s, u"green"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.stored.value_or(u"(none)"_s).toStdString());
            EXPECT_EQ(parseAccent(c.stored).key, c.accent);
            const std::optional<Accent> mention = parseMentionColor(c.stored);
            // Compared by key, with an empty optional for no colour, so that "off" and the green
            // fallback stay distinct.
            EXPECT_EQ(mention ? std::optional(mention->key) : std::nullopt, c.mention);
        }
    }

    TEST(Appearance, ThemeAndOrientationNamesMatchExactly)
    {
        struct ThemeCase {
            std::optional<QString> stored;
            AppTheme theme;
        };
        // Names are neither trimmed nor case-folded: "dark " and "Dark" both end as system, like
        // an absent value.
        const std::array themes = {
            ThemeCase { u"system"_s, AppTheme::system },
            ThemeCase { u"light"_s, AppTheme::light },
            ThemeCase { u"dark"_s, AppTheme::dark },
            ThemeCase { u"black"_s, AppTheme::black },
            ThemeCase { u"Dark"_s, AppTheme::system },
            ThemeCase { u"dark "_s, AppTheme::system },
            ThemeCase { std::nullopt, AppTheme::system },
        };
        for (const ThemeCase& c : themes) {
            SCOPED_TRACE(c.stored.value_or(u"(none)"_s).toStdString());
            EXPECT_EQ(parseAppTheme(c.stored), c.theme);
        }

        struct OrientationCase {
            std::optional<QString> stored;
            ScreenOrientation orientation;
        };
        // The same exact matching holds here: "Portrait" differs from a known name by one capital
        // and falls back to automatic.
        const std::array orientations = {
            OrientationCase { u"auto"_s, ScreenOrientation::automatic },
            OrientationCase { u"portrait"_s, ScreenOrientation::portrait },
            OrientationCase { u"landscape"_s, ScreenOrientation::landscape },
            OrientationCase { u"portraitDown"_s, ScreenOrientation::portraitDown },
            OrientationCase { u"landscapeDown"_s, ScreenOrientation::landscapeDown },
            OrientationCase { u"Portrait"_s, ScreenOrientation::automatic },
            OrientationCase { u"automatic"_s, ScreenOrientation::automatic },
            OrientationCase { std::nullopt, ScreenOrientation::automatic },
        };
        for (const OrientationCase& c : orientations) {
            SCOPED_TRACE(c.stored.value_or(u"(none)"_s).toStdString());
            EXPECT_EQ(parseScreenOrientation(c.stored), c.orientation);
        }
        // Names round-trip, so what is stored reads back.
        for (const ScreenOrientation o :
            { ScreenOrientation::automatic, ScreenOrientation::landscapeDown })
            EXPECT_EQ(parseScreenOrientation(screenOrientationName(o)), o);
        for (const AppTheme t : { AppTheme::light, AppTheme::black })
            EXPECT_EQ(parseAppTheme(appThemeName(t)), t);
    }

} // namespace
} // namespace korvane
