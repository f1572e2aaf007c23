#include "ui/kit/split_layout.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

    // The list pane takes 30 % of a wide window, at least 260 and at most 560 pixels: a large
    // window gives the list room for its title and facts instead of a wide empty detail.
    TEST(SplitLayoutTest, WideFrom840AndListPaneAShareOfTheWindow)
    {
        const struct {
            qreal window;
            bool wide;
            qreal listPane; // in a wide window
        } cases[] = {
            { 360, false, 0 },
            { 800, false, 0 },
            { 839.9, false, 0 },
            { 840, true, 260 },
            { 1000, true, 300 },
            { 1200, true, 360 },
            { 1280, true, 384 },
            { 1600, true, 480 },
            { 1866.67, true, 560 },
            { 1920, true, 560 },
            { 2560, true, 560 },
            { 3840, true, 560 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE("window " + std::to_string(c.window));
            EXPECT_EQ(SplitLayout::isWide(c.window), c.wide);
            if (c.wide) {
                EXPECT_NEAR(SplitLayout::listPaneWidth(c.window), c.listPane, 0.01);
            }
        }
    }

} // namespace
} // namespace korvane
