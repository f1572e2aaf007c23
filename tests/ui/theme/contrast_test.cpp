/*
 * Measures contrast ratios at growing scope: first the ratio function, then the function that
 * moves a colour until it reads on a background, then the colours of a built theme, and last the
 * status, level and toast colours as a live Theme adapts them. The last two tests cross the scheme
 * table with Accent::all(), so an accent added there is covered without a change here. Two
 * thresholds run through the tests, textContrast for text and markContrast for icons and marks.
 */
#include "app/link_level.h"
#include "data/mesh/accent.h"
#include "ui/kit/toast_kind.h"
#include "ui/theme/legibility.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Includes the alpha digits, so a translucent colour can be told from an opaque one in a
    // failure message.
    std::string hex(const QColor& c) { return c.name(QColor::HexArgb).toStdString(); }

    TEST(ContrastTest, RatioFollowsRelativeLuminance)
    {
        // The ratio is the lighter luminance plus 0.05 over the darker plus 0.05: 1.05 / 0.05 is
        // 21 for white and black, the largest possible, and a colour against itself gives 1, the
        // smallest.
        EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
        EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
        // The same either way round.
        EXPECT_NEAR(contrastRatio(QColor(0x777777), Qt::white),
            contrastRatio(Qt::white, QColor(0x777777)), 1e-9);
        // The relative luminance of #767676 is about 0.181, and 1.05 / 0.231 is about 4.54, just
        // past the 4.5 needed for text. The QColor constructor for a QRgb ignores alpha, so the
        // missing top byte still means an opaque colour.
        EXPECT_NEAR(contrastRatio(QColor(0x767676), Qt::white), 4.54, 0.01);
        // A translucent colour counts as drawn: half-transparent black on white is a mid grey.
        EXPECT_NEAR(contrastRatio(QColor(0, 0, 0, 128), Qt::white),
            contrastRatio(QColor(127, 127, 127), Qt::white), 0.01);
    }

    // Status colours on every surface of every scheme: already readable colours stay as they
    // are, the others move in tone only, just far enough.
    TEST(ContrastTest, LegibleColoursKeepTheirHueAndReachTheRatio)
    {
        const QRgb statuses[] = { 0xFFF2B705, 0xFF34C759, 0xFFFF453A, 0xFF9AA0A6, 0xFFF29900,
            0xFF34A853, 0xFFD93025, 0xFFFF9800, 0xFF1565C0, 0xFF2E7D32, 0xFFC62828 };
        // The middle grey is the hardest background: on #777777 white reaches only about 4.48 and
        // black about 4.69, so at 4.5 a light colour cannot simply be made lighter and has to go
        // dark.
        const QRgb surfaces[] = { 0xFFFFFFFF, 0xFFF5FAF8, 0xFFE0E0E0, 0xFF777777, 0xFF1B1B1B,
            0xFF101414, 0xFF000000 };
        for (QRgb status : statuses) {
            for (QRgb surface : surfaces) {
                for (double ratio : { textContrast, markContrast }) {
                    const QColor color = QColor::fromRgba(status);
                    const QColor background = QColor::fromRgba(surface);
                    SCOPED_TRACE(
                        hex(color) + " on " + hex(background) + " at " + std::to_string(ratio));
                    const QColor legible = legibleOn(color, background, ratio);
                    EXPECT_GE(contrastRatio(legible, background), ratio);
                    // The other half of the rule: a colour that already reaches the ratio must
                    // come back exactly equal, so callers may pass any colour without shifting
                    // good ones.
                    if (contrastRatio(color, background) >= ratio) {
                        EXPECT_EQ(legible, color);
                    } else if (legible != QColor(Qt::black) && legible != QColor(Qt::white)) {
                        // Black and white are excluded above because they have no hue to compare.
                        // Hue is a circle from 0 to 1, so the shorter way round counts: 0.98 and
                        // 0.02 are 0.96 apart one way and 0.04 the other, which passes. The limit
                        // of 0.05 is 18 degrees.
                        const double turn = std::abs(legible.hslHueF() - color.hslHueF());
                        EXPECT_LT(std::min(turn, 1.0 - turn), 0.05) << hex(legible);
                    }
                }
            }
        }
    }

    struct Scheme {
        const char* name;
        Brightness brightness;
        // Comes on top of the brightness: the dark and the black scheme are both Brightness::Dark
        // and differ in this flag alone.
        bool black;
    };
    const Scheme schemes[] = {
        { "light", Brightness::Light, false },
        { "dark", Brightness::Dark, false },
        { "black", Brightness::Dark, true },
    };

    // Every text colour of the theme against every surface it is drawn on, for the light, dark
    // and black schemes of every accent the settings offer: 4.5:1 for text, 3:1 for icons and
    // marks.
    TEST(ContrastTest, EveryThemeTextColourReadsOnItsSurfaces)
    {
        using C = QColor ThemeData::*;
        using S = QColor ColorScheme::*;
        // Getters instead of member pointers, because some colours are members of ThemeData and
        // others of the ColorScheme inside it, and pointers to those have different types.
        struct Pair {
            const char* what;
            std::function<QColor(const ThemeData&)> foreground;
            std::function<QColor(const ThemeData&)> surface;
            double ratio;
        };
        // Returns a getter that holds its own copy of the member pointer, so it stays valid after
        // this call has returned.
        const auto data
            = [](C member) { return [member](const ThemeData& t) { return t.*member; }; };
        // The same for a role, which is reached through the theme's colors member.
        const auto role
            = [](S member) { return [member](const ThemeData& t) { return t.colors.*member; }; };
        // The ratio belongs to the use, not to the colour: the selected tab icon is the one row
        // held to markContrast, the others are text.
        const Pair pairs[] = {
            { "text on the page", role(&ColorScheme::onSurface), data(&ThemeData::pageBackground),
                textContrast },
            { "text on app bars", role(&ColorScheme::onSurface), data(&ThemeData::appBarColor),
                textContrast },
            { "text on cards", role(&ColorScheme::onSurface), data(&ThemeData::cardColor),
                textContrast },
            { "text on tiles", role(&ColorScheme::onSurface),
                role(&ColorScheme::surfaceContainerHigh), textContrast },
            { "tab labels on the rail", role(&ColorScheme::onSurfaceVariant),
                data(&ThemeData::navigationRailColor), textContrast },
            { "tab labels on the bar", role(&ColorScheme::onSurfaceVariant),
                data(&ThemeData::navigationBarColor), textContrast },
            { "selected tab icon", role(&ColorScheme::onSecondaryContainer),
                role(&ColorScheme::secondaryContainer), markContrast },
            { "secondary text on the page", data(&ThemeData::secondaryText),
                data(&ThemeData::pageBackground), textContrast },
            { "secondary text on cards", data(&ThemeData::secondaryText),
                data(&ThemeData::cardColor), textContrast },
            { "secondary text on tiles", data(&ThemeData::secondaryText),
                role(&ColorScheme::surfaceContainerHigh), textContrast },
            { "field hints on cards", data(&ThemeData::hintText), data(&ThemeData::cardColor),
                textContrast },
            { "field hints on the page", data(&ThemeData::hintText),
                data(&ThemeData::pageBackground), textContrast },
            { "warnings on cards", data(&ThemeData::warning), data(&ThemeData::cardColor),
                textContrast },
            { "warnings on the page", data(&ThemeData::warning), data(&ThemeData::pageBackground),
                textContrast },
            { "errors on cards", role(&ColorScheme::error), data(&ThemeData::cardColor),
                textContrast },
            { "errors on the page", role(&ColorScheme::error), data(&ThemeData::pageBackground),
                textContrast },
            { "values on cards", role(&ColorScheme::primary), data(&ThemeData::cardColor),
                textContrast },
            { "tooltips", data(&ThemeData::tooltipText), data(&ThemeData::tooltipBackground),
                textContrast },
            { "badge counts", role(&ColorScheme::onError), role(&ColorScheme::error),
                textContrast },
        };
        for (const Scheme& scheme : schemes) {
            for (const Accent& accent : Accent::all()) {
                const ThemeData theme = buildTheme(scheme.brightness, accent.color, scheme.black);
                for (const Pair& pair : pairs) {
                    SCOPED_TRACE(std::string(scheme.name) + " " + accent.key.toStdString() + ": "
                        + pair.what + " " + hex(pair.foreground(theme)) + " on "
                        + hex(pair.surface(theme)));
                    // The order matters for translucent colours: the foreground is judged as
                    // blended over the surface, as half-transparent black on white is in the first
                    // test.
                    EXPECT_GE(
                        contrastRatio(pair.foreground(theme), pair.surface(theme)), pair.ratio);
                }
            }
        }
    }

    // The state and level colours as the shell draws them: the node label on the app bar as
    // text, the globe there and the state dots on the rail and on cards as marks; toasts' icons
    // and text on the toast card.
    TEST(ContrastTest, StatusColoursAsDrawnReadInEveryScheme)
    {
        // One object serves all rounds, so seed, dark and black are each set every time; one left
        // out would carry over from the round before.
        Theme theme { nullptr };
        // Listed by hand: a state added to the enum is checked only once it is added here too.
        const RadioState states[]
            = { RadioState::idle, RadioState::connecting, RadioState::configuring,
                  RadioState::loadingNodes, RadioState::ready, RadioState::waitingReconnect };
        const LinkLevel levels[]
            = { LinkLevel::connecting, LinkLevel::connected, LinkLevel::disconnected };
        for (const Scheme& scheme : schemes) {
            for (const Accent& accent : Accent::all()) {
                theme.setSeed(accent.color);
                theme.setDark(scheme.brightness == Brightness::Dark);
                theme.setBlack(scheme.black);
                SCOPED_TRACE(std::string(scheme.name) + " " + accent.key.toStdString());
                for (RadioState state : states) {
                    const QColor colour = radioStateColor(state);
                    // The state's colour does not depend on the theme; it is adapted to one
                    // background and then measured on that same background. An adapted colour is
                    // good for that surface only, so the rail and the cards below each ask for
                    // their own.
                    EXPECT_GE(contrastRatio(theme.legibleText(colour, theme.appBarColor()),
                                  theme.appBarColor()),
                        textContrast);
                    EXPECT_GE(contrastRatio(theme.legibleMark(colour, theme.navigationRailColor()),
                                  theme.navigationRailColor()),
                        markContrast);
                    EXPECT_GE(contrastRatio(
                                  theme.legibleMark(colour, theme.cardColor()), theme.cardColor()),
                        markContrast);
                }
                for (LinkLevel level : levels) {
                    const QColor colour = linkLevelColor(level);
                    EXPECT_GE(contrastRatio(theme.legibleMark(colour, theme.appBarColor()),
                                  theme.appBarColor()),
                        markContrast);
                }
                for (int kind :
                    { int(ToastKind::Info), int(ToastKind::Success), int(ToastKind::Error) }) {
                    // The card is looked up for each kind, and the icon is adapted to that card,
                    // not to the page behind it.
                    const QColor card = theme.toastBackground(kind);
                    // The toast's text takes onSurface as it is, with no adaptation, so here the
                    // card itself must leave enough contrast.
                    EXPECT_GE(contrastRatio(theme.colors().onSurface, card), textContrast);
                    EXPECT_GE(contrastRatio(theme.legibleMark(theme.toastColor(kind), card), card),
                        markContrast);
                }
            }
        }
    }

} // namespace
} // namespace korvane
