/*
 * Checks with tables how a node number becomes a colour and whether black or white text goes on
 * it; the rows sit on the edges of both rules.
 */
#include "ui/theme/node_color.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

    TEST(NodeColorTest, LowBitsOfTheNodeNumberAreTheOpaqueColour)
    {
        // The top byte gives way to full alpha, so 0xAB000000 is as black as 0 and numbers that
        // differ only there share a colour.
        const struct {
            quint32 num;
            QRgb expected;
        } cases[] = {
            { 0x12345678u, 0xFF345678 },
            { 0u, 0xFF000000 },
            { 0xFFFFFFu, 0xFFFFFFFF },
            { 0xFFFFFFFFu, 0xFFFFFFFF },
            { 0xAB000000u, 0xFF000000 },
            { 0x0000FF00u, 0xFF00FF00 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.num));
            // rgba() is needed to check opacity, since rgb() reports full alpha for any colour.
            EXPECT_EQ(nodeColor(c.num).rgba(), c.expected);
        }
    }

    // Black text when 0.299 R + 0.587 G + 0.114 B is above 0.6, else white.
    TEST(NodeColorTest, LuminanceAboveSixTenthsTakesBlackText)
    {
        // The limit itself takes white: 153 / 255 is exactly 0.6, 154 / 255 about 0.604. The teal
        // comes to about 0.48.
        const struct {
            const char* name;
            QRgb background;
            bool black;
        } cases[] = {
            { "white (node 0xFFFFFF)", 0xFFFFFFFF, true },
            { "black (node 0)", 0xFF000000, false },
            { "grey 153: exactly 0.6", 0xFF999999, false },
            { "grey 154: just above", 0xFF9A9A9A, true },
            { "pure green: 0.587", 0xFF00FF00, false },
            { "yellow: 0.886", 0xFFFFFF00, true },
            { "cyan: 0.701", 0xFF00FFFF, true },
            { "pure red: 0.299", 0xFFFF0000, false },
            { "teal accent", 0xFF2E9E8F, false },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(prefersBlackText(QColor::fromRgb(c.background)), c.black);
            // Ties the drawn colour to the yes-or-no answer above, so the two functions cannot
            // drift apart.
            EXPECT_EQ(textColorOn(QColor::fromRgb(c.background)),
                c.black ? QColor(Qt::black) : QColor(Qt::white));
        }
    }

} // namespace
} // namespace korvane
