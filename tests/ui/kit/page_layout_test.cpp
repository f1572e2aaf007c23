#include "ui/kit/page_layout.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

    TEST(PageLayoutTest, ContentKeepsTheMarginsUpToItsLimitThenCentres)
    {
        const struct {
            qreal page;
            qreal width;
            qreal x;
        } cases[] = {
            { 0, 0, 16 },
            { 20, 0, 16 },
            { 360, 328, 16 },
            { 952, 920, 16 },
            { 953, 920, 16 },
            { 1000, 920, 40 },
            // A 1920-pixel window less the rail and its divider.
            { 1839, 920, 459 },
            { 2560, 920, 820 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE("page " + std::to_string(c.page));
            EXPECT_DOUBLE_EQ(PageLayout::contentWidth(c.page), c.width);
            EXPECT_DOUBLE_EQ(PageLayout::contentX(c.page), c.x);
        }
    }

} // namespace
} // namespace korvane
