/*
 * Checks how a theme is derived from a brightness, a seed colour and an optional black flag, first
 * through the free function buildTheme and then through the stateful Theme object. The buildTheme
 * tests mostly compare variants built from one shared seed, so they pin relations between variants
 * as well as fixed colours and sizes. The Theme test applies its setters in sequence and compares
 * the results with direct buildTheme and mentionBubble calls, so each step there depends on the
 * state left by the previous ones.
 */
#include "ui/theme/theme.h"
#include "ui/theme/theme_data.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korvane {
namespace {

    const QColor teal = QColor::fromRgb(0xFF2E9E8F);

    TEST(BuildThemeTest, BlackVariantTurnsSurfacesNearBlack)
    {
        const ThemeData dark = buildTheme(Brightness::Dark, teal);
        const ThemeData black = buildTheme(Brightness::Dark, teal, true);
        ASSERT_TRUE(black.black);

        // Pointers to members let one loop read the same role from both schemes. The expected
        // values include the alpha byte, so a translucent black would fail too.
        const struct {
            const char* role;
            QColor ColorScheme::*member;
            QRgb expected;
        } surfaces[] = {
            { "surface", &ColorScheme::surface, 0xFF000000 },
            { "surfaceDim", &ColorScheme::surfaceDim, 0xFF000000 },
            { "surfaceContainerLowest", &ColorScheme::surfaceContainerLowest, 0xFF000000 },
            { "surfaceContainerLow", &ColorScheme::surfaceContainerLow, 0xFF0E0E0E },
            { "surfaceContainer", &ColorScheme::surfaceContainer, 0xFF141414 },
            { "surfaceContainerHigh", &ColorScheme::surfaceContainerHigh, 0xFF1B1B1B },
            { "surfaceContainerHighest", &ColorScheme::surfaceContainerHighest, 0xFF242424 },
            { "surfaceBright", &ColorScheme::surfaceBright, 0xFF2A2A2A },
        };
        for (const auto& s : surfaces) {
            SCOPED_TRACE(s.role);
            EXPECT_EQ((black.colors.*s.member).rgba(), s.expected);
            // The plain dark scheme must differ in each role; otherwise a match above could pass
            // without the black flag having any effect.
            EXPECT_NE((dark.colors.*s.member).rgba(), s.expected);
        }
        for (const QColor& c : { black.pageBackground, black.appBarColor, black.navigationBarColor,
                 black.navigationRailColor })
            EXPECT_EQ(c.rgba(), 0xFF000000u);
        EXPECT_FALSE(black.appBarTinted);
        EXPECT_TRUE(dark.appBarTinted);
        // Accent roles and text stay those of the dark scheme.
        EXPECT_EQ(black.colors.primary, dark.colors.primary);
        EXPECT_EQ(black.colors.onSurface, dark.colors.onSurface);
        // Cards take the surfaceContainerLow value, one step above the pure black page, so 0E0E0E
        // is expected here rather than 000000.
        EXPECT_EQ(black.cardColor.rgba(), 0xFF0E0E0Eu);
    }

    TEST(BuildThemeTest, BlackIsIgnoredForALightTheme)
    {
        const ThemeData light = buildTheme(Brightness::Light, teal);
        const ThemeData lightBlack = buildTheme(Brightness::Light, teal, true);
        // The flag is cleared in the result, not merely left without effect on the colours.
        EXPECT_FALSE(lightBlack.black);
        EXPECT_EQ(lightBlack.colors.surface, light.colors.surface);
        EXPECT_EQ(lightBlack.pageBackground, light.pageBackground);
    }

    TEST(BuildThemeTest, ComponentChoicesHoldForEveryVariant)
    {
        for (const ThemeData& t : { buildTheme(Brightness::Light, teal),
                 buildTheme(Brightness::Dark, teal), buildTheme(Brightness::Dark, teal, true) }) {
            EXPECT_EQ(t.cardColor, t.colors.surfaceContainerLow);
            EXPECT_EQ(t.cardRadius, 16);
            EXPECT_EQ(t.cardElevation, 0);
            EXPECT_EQ(t.cardMargin, 0);
            EXPECT_EQ(t.tileHorizontalPadding, 16);
            EXPECT_EQ(t.tileVerticalPadding, 0);
            EXPECT_EQ(t.fieldRadius, 12);
            EXPECT_TRUE(t.fieldDense);
            EXPECT_FALSE(t.fieldFilled);
        }
    }

    TEST(BuildThemeTest, MentionBubbleIsThePrimaryContainerOfTheMentionColourScheme)
    {
        const QColor green = QColor::fromRgb(0xFF22C55E);
        for (Brightness b : { Brightness::Light, Brightness::Dark })
            EXPECT_EQ(mentionBubble(green, b), buildTheme(b, green).colors.primaryContainer);
        EXPECT_NE(mentionBubble(green, Brightness::Light), mentionBubble(green, Brightness::Dark));
    }

    TEST(ThemeTest, InputsRebuildTheSchemeOnce)
    {
        Theme theme { nullptr };
        EXPECT_EQ(theme.seed(), Theme::defaultSeed());
        // The spy counts only emissions after it is attached, so it has to precede the first
        // setter.
        QSignalSpy changed(&theme, &Theme::changed);

        theme.setDark(true);
        // Repeating the current value must not emit again, which keeps the count at 1.
        theme.setDark(true);
        EXPECT_EQ(changed.count(), 1);
        // No seed has been set yet, so this also requires the default seed to give the same
        // primary as teal.
        EXPECT_EQ(theme.colors().primary, buildTheme(Brightness::Dark, teal).colors.primary);

        theme.setBlack(true);
        EXPECT_EQ(theme.pageBackground().rgba(), 0xFF000000u);

        const QColor orange = QColor::fromRgb(0xFFE67E22);
        theme.setSeed(orange);
        // One emission each for dark, black and seed: 1 + 1 + 1 = 3.
        EXPECT_EQ(changed.count(), 3);
        // The theme is still black here, yet the plain dark build serves as reference because
        // black leaves primary unchanged.
        EXPECT_EQ(theme.colors().primary, buildTheme(Brightness::Dark, orange).colors.primary);

        // An unusable seed falls back to the default accent instead of an undefined scheme.
        theme.setSeed(QColor());
        EXPECT_EQ(theme.seed(), Theme::defaultSeed());
        EXPECT_EQ(theme.mentionBubble(orange), mentionBubble(orange, Brightness::Dark));
    }

} // namespace
} // namespace korvane
