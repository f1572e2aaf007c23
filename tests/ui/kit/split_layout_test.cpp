#include "ui/kit/split_layout.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

    TEST(SplitLayoutTest, WideFrom840AndListPaneClamped)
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
            { 1266.67, true, 380 },
            { 2000, true, 380 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE("window " + std::to_string(c.window));
            EXPECT_EQ(SplitLayout::isWide(c.window), c.wide);
            if (c.wide) {
                EXPECT_DOUBLE_EQ(SplitLayout::listPaneWidth(c.window), c.listPane);
            }
        }
    }

} // namespace
} // namespace korvane
