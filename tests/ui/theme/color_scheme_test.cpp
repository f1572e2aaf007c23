/*
 * Follows a seed colour through the theme code stage by stage: sRGB to hue, chroma and tone and
 * back, the tones of one palette, the roles of a finished scheme, and the contrast between roles
 * drawn on each other. Expected colours come from fixed tables or from the input itself, and exact
 * matches go through hex() so that a failure prints readable colours. The tests share only
 * constants and helpers, so they can run in any order.
 */
#include "ui/theme/color_scheme.h"
#include "ui/theme/color_space.h"
#include "ui/theme/hct.h"
#include "ui/theme/tonal_palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace korvane {
namespace {

    // QColor::fromRgb() ignores the alpha byte and makes the colour opaque, so the text starts
    // with #FF whatever came in: comparisons through this helper cover red, green and blue only.
    QString hex(QRgb argb) { return QColor::fromRgb(argb).name(QColor::HexArgb).toUpper(); }

    // Seed-to-scheme values published for the Material baseline seed #6750A4 and the fixed
    // error palette. Secondary, tertiary containers and error roles come out of the seeded
    // scheme exactly as published.
    struct RoleCase {
        const char* role;
        Brightness brightness;
        // A pointer to member lets one loop read a different role for each row.
        QColor ColorScheme::*member;
        QRgb expected;
    };

    // Brightness is part of the row because a role differs between schemes: secondaryContainer is
    // 0xFFE8DEF8 in light and 0xFF4A4458 in dark.
    const RoleCase publishedRoles[] = {
        { "secondary", Brightness::Light, &ColorScheme::secondary, 0xFF625B71 },
        { "secondaryContainer", Brightness::Light, &ColorScheme::secondaryContainer, 0xFFE8DEF8 },
        { "secondaryContainer", Brightness::Dark, &ColorScheme::secondaryContainer, 0xFF4A4458 },
        { "tertiaryContainer", Brightness::Dark, &ColorScheme::tertiaryContainer, 0xFF633B48 },
        { "onPrimary", Brightness::Light, &ColorScheme::onPrimary, 0xFFFFFFFF },
        { "error", Brightness::Light, &ColorScheme::error, 0xFFBA1A1A },
        { "onError", Brightness::Light, &ColorScheme::onError, 0xFFFFFFFF },
        { "errorContainer", Brightness::Light, &ColorScheme::errorContainer, 0xFFFFDAD6 },
        { "onErrorContainer", Brightness::Light, &ColorScheme::onErrorContainer, 0xFF410002 },
        { "error", Brightness::Dark, &ColorScheme::error, 0xFFFFB4AB },
        { "errorContainer", Brightness::Dark, &ColorScheme::errorContainer, 0xFF93000A },
    };

    TEST(ColorSchemeTest, BaselineSeedGivesThePublishedRoles)
    {
        const QColor seed = QColor::fromRgb(0xFF6750A4);
        for (const RoleCase& c : publishedRoles) {
            SCOPED_TRACE(
                std::string(c.role) + (c.brightness == Brightness::Dark ? " (dark)" : " (light)"));
            const ColorScheme scheme = ColorScheme::fromSeed(seed, c.brightness);
            // The brackets are needed: the call to rgb() binds tighter than .* and would otherwise
            // apply to the pointer instead of the colour.
            EXPECT_EQ(hex((scheme.*c.member).rgb()), hex(c.expected));
        }
    }

    // The baseline primary palette is the seed's own hue at chroma 48: its tone 40 is the seed
    // itself. The other published tones date from an earlier revision of the solver and may
    // differ by one 8-bit step in one channel.
    TEST(ColorSchemeTest, SeedPaletteReproducesThePublishedBaselineTones)
    {
        const Hct seed = Hct::fromArgb(0xFF6750A4);
        // 48 is a floor, not a fixed value: a seed of chroma 30 would be raised to 48, one of
        // chroma 60 would keep its 60.
        const TonalPalette palette(seed.hue(), std::max(48.0, seed.chroma()));
        EXPECT_EQ(hex(palette.tone(40)), hex(0xFF6750A4));
        // At tones 100 and 0 the gamut holds nothing but white and black, so these two are exact
        // for any hue and chroma.
        EXPECT_EQ(hex(palette.tone(100)), hex(0xFFFFFFFF));
        EXPECT_EQ(hex(palette.tone(0)), hex(0xFF000000));

        const struct {
            double tone;
            QRgb published;
        } nearCases[] = { { 90, 0xFFEADDFF }, { 80, 0xFFD0BCFF }, { 30, 0xFF4F378B },
            { 10, 0xFF21005D }, { 20, 0xFF381E72 } };
        for (const auto& c : nearCases) {
            SCOPED_TRACE("tone " + std::to_string(c.tone));
            const QRgb got = palette.tone(c.tone);
            // qRed() and its siblings return int, so the difference may go negative before abs().
            // Each channel has its own bound: for tone 80 the published red 0xD0 accepts 0xCF to
            // 0xD1.
            EXPECT_LE(std::abs(qRed(got) - qRed(c.published)), 1) << hex(got).toStdString();
            EXPECT_LE(std::abs(qGreen(got) - qGreen(c.published)), 1) << hex(got).toStdString();
            EXPECT_LE(std::abs(qBlue(got) - qBlue(c.published)), 1) << hex(got).toStdString();
        }
    }

    // Converting any sRGB colour to hue, chroma and tone and solving back gives the same colour.
    TEST(ColorSchemeTest, HctRoundTripsSrgbColours)
    {
        int checked = 0;
        // 255 is 15 times 17, so this step gives 16 values that include both ends of the channel.
        // Black, white and the greys are therefore among the colours, where chroma is close to
        // zero and hue carries almost nothing.
        for (int r = 0; r <= 255; r += 17) {
            for (int g = 0; g <= 255; g += 17) {
                for (int b = 0; b <= 255; b += 17) {
                    const QRgb original = qRgb(r, g, b);
                    const Hct hct = Hct::fromArgb(original);
                    const QRgb solved = Hct::from(hct.hue(), hct.chroma(), hct.tone()).toArgb();
                    // ASSERT ends the test at the first mismatch; a broken solver would otherwise
                    // report up to 4096 failures.
                    ASSERT_EQ(hex(solved), hex(original));
                    ++checked;
                }
            }
        }
        // Reached only when every colour matched; it shows that the loops really covered the whole
        // grid.
        EXPECT_EQ(checked, 16 * 16 * 16);
    }

    // Out-of-gamut requests keep hue and tone and get the most chroma the gamut has there.
    TEST(ColorSchemeTest, SolverKeepsToneWhenChromaIsOutOfGamut)
    {
        for (double hue : { 0.0, 27.0, 90.0, 142.0, 200.0, 282.0, 330.0 }) {
            // Tones 0 and 100 are left out: only black and white exist there, so the demand for
            // some chroma below would make no sense.
            for (double tone : { 5.0, 30.0, 50.0, 70.0, 95.0 }) {
                SCOPED_TRACE("hue " + std::to_string(hue) + " tone " + std::to_string(tone));
                // Chroma 200 is more than sRGB can show at any hue and tone, so each request
                // forces the solver to give way.
                const Hct solved = Hct::from(hue, 200.0, tone);
                EXPECT_NEAR(solved.tone(), tone, 0.5);
                EXPECT_LT(solved.chroma(), 200.0);
                // A plain grey would also hit the tone; this bound rules it out as an answer.
                EXPECT_GT(solved.chroma(), 0.0);
            }
        }
    }

    // Works from the L* tones of the two colours, so white and black, tones 100 and 0, give 21.
    // rgb() drops alpha, so both colours count as opaque.
    double contrast(const QColor& a, const QColor& b)
    {
        return colorspace::contrastRatioOfTones(
            colorspace::lstarFromArgb(a.rgb()), colorspace::lstarFromArgb(b.rgb()));
    }

    // Every text role reads on its background at least at the WCAG AA ratio, for every accent
    // the application offers and both brightnesses.
    TEST(ColorSchemeTest, TextRolesKeepReadableContrastForEveryAccent)
    {
        // The last three are extremes: yellow is very light at full chroma, black and white have
        // no hue of their own.
        const QRgb accents[] = { 0xFF2E9E8F, 0xFF22C55E, 0xFF3B82F6, 0xFF5C6BC0, 0xFF8E5CC4,
            0xFFD2508A, 0xFFE67E22, 0xFF6750A4, 0xFFFFFF00, 0xFF000000, 0xFFFFFFFF };
        using M = QColor ColorScheme::*;
        // Text role first, its background second. A text role used on several surfaces has a row
        // for each.
        const std::pair<M, M> pairs[] = {
            { &ColorScheme::onPrimary, &ColorScheme::primary },
            { &ColorScheme::onPrimaryContainer, &ColorScheme::primaryContainer },
            { &ColorScheme::onSecondary, &ColorScheme::secondary },
            { &ColorScheme::onSecondaryContainer, &ColorScheme::secondaryContainer },
            { &ColorScheme::onTertiary, &ColorScheme::tertiary },
            { &ColorScheme::onTertiaryContainer, &ColorScheme::tertiaryContainer },
            { &ColorScheme::onError, &ColorScheme::error },
            { &ColorScheme::onErrorContainer, &ColorScheme::errorContainer },
            { &ColorScheme::onSurface, &ColorScheme::surface },
            { &ColorScheme::onSurface, &ColorScheme::surfaceContainerHighest },
            { &ColorScheme::onSurfaceVariant, &ColorScheme::surface },
            { &ColorScheme::onSurfaceVariant, &ColorScheme::surfaceContainerLow },
            { &ColorScheme::onInverseSurface, &ColorScheme::inverseSurface },
        };
        for (QRgb accent : accents) {
            for (Brightness brightness : { Brightness::Light, Brightness::Dark }) {
                const ColorScheme scheme
                    = ColorScheme::fromSeed(QColor::fromRgb(accent), brightness);
                for (size_t i = 0; i < std::size(pairs); ++i) {
                    // Member pointers have no printable name, so the trace gives the row's index
                    // from zero: pair 9 is onSurface on surfaceContainerHighest.
                    SCOPED_TRACE(hex(accent).toStdString() + " pair " + std::to_string(i)
                        + (brightness == Brightness::Dark ? " dark" : " light"));
                    EXPECT_GE(contrast(scheme.*pairs[i].first, scheme.*pairs[i].second), 4.5);
                }
            }
        }
    }

    TEST(ColorSchemeTest, SeedAlphaIsIgnored)
    {
        const ColorScheme opaque
            = ColorScheme::fromSeed(QColor::fromRgb(0xFF2E9E8F), Brightness::Light);
        // fromRgba() keeps the alpha of 0x20 where fromRgb() would force it to opaque, so the two
        // seeds differ in alpha alone.
        const ColorScheme faded
            = ColorScheme::fromSeed(QColor::fromRgba(0x202E9E8F), Brightness::Light);
        // Comparing QColor values includes their alpha, so the seed's translucency must not leak
        // into the role either.
        EXPECT_EQ(opaque.primary, faded.primary);
        EXPECT_EQ(opaque.surface, faded.surface);
    }

} // namespace
} // namespace korvane
