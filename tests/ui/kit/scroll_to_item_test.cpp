// scrollToItem over a lazily built list of equal rows: it steps one viewport per pass towards
// the target (either way), or jumps straight to it where the list can and waits frames for a row
// built in the background, reveals it with the given alignment and duration once it is built,
// and answers false when the list has no position, the item is taken out of the list, the end
// of the list comes first or 200 passes are used up.

#include "ui/kit/scroll_to_item.h"

#include "support/task_runner.h"

#include <QList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

    // Rows of `rowHeight` from offset 0 (row 0) onwards; the rows within a cache margin of the
    // viewport are built. `rows` may be fewer than the count the caller believes in.
    class ScrollRowsPort final : public ScrollPort {
    public:
        ScrollRowsPort(int rows, double rowHeight, double viewport)
            : m_rows(rows)
            , m_rowHeight(rowHeight)
            , m_viewport(viewport)
        {
        }

        bool hasPosition() const override { return m_hasPosition; }
        double offset() const override { return m_offset; }
        double minExtent() const override { return 0; }
        double maxExtent() const override
        {
            return m_endless ? 1e12 : std::max(0.0, m_rows * m_rowHeight - m_viewport);
        }
        double viewport() const override { return m_viewport; }
        ItemState itemState(int index) const override
        {
            if (m_endless || index < 0 || index >= m_rows)
                return ItemState::none;
            const double top = index * m_rowHeight;
            const bool built = m_buildingFrames == 0 && top + m_rowHeight > m_offset - cacheMargin
                && top < m_offset + m_viewport + cacheMargin;
            if (!built)
                return ItemState::none;
            return index == m_detached ? ItemState::detached : ItemState::mounted;
        }
        void jumpTo(double offset) override
        {
            m_offset = offset;
            jumps.append(offset);
        }
        QCoro::Task<void> reveal(
            int index, double alignment, std::chrono::milliseconds duration) override
        {
            revealed = { index, alignment, double(duration.count()) };
            m_offset = std::clamp(
                index * m_rowHeight - (m_viewport - m_rowHeight) * alignment, 0.0, maxExtent());
            co_return;
        }
        QCoro::Task<void> nextFrame() override
        {
            ++frames;
            if (m_buildingFrames > 0)
                --m_buildingFrames;
            co_return;
        }
        // With m_canJump, the list goes straight to a row it has; its rows then come
        // m_buildDelay frames later, as a window builds them in the background.
        bool jumpToIndex(int index) override
        {
            if (!m_canJump || index < 0 || index >= m_rows)
                return false;
            if (indexJumps.isEmpty())
                m_buildingFrames = m_buildDelay;
            indexJumps.append(index);
            m_offset = std::clamp(index * m_rowHeight - m_viewport / 2, 0.0, maxExtent());
            return true;
        }

        static constexpr double cacheMargin = 100;

        bool m_hasPosition = true;
        bool m_endless = false;
        bool m_canJump = false;
        int m_buildDelay = 0;
        int m_buildingFrames = 0;
        int m_detached = -1;
        int m_rows;
        double m_rowHeight;
        double m_viewport;
        double m_offset = 0;

        QList<double> jumps;
        QList<int> indexJumps;
        int frames = 0;
        // Index, alignment and duration of the reveal; empty while none happened.
        QList<double> revealed;
    };

    struct ScrollToItemOutcome {
        bool finished = false;
        bool answer = false;
    };

    ScrollToItemOutcome scrollRowsTo(const std::shared_ptr<ScrollRowsPort>& port, int target,
        int count, double alignment = 0.5,
        std::chrono::milliseconds duration = std::chrono::milliseconds(300))
    {
        ScrollToItemOutcome outcome;
        outcome.finished = test::runTask(
            test::storeResult(
                scrollToItem(port, target, count, alignment, duration), &outcome.answer))
                               .finished;
        return outcome;
    }

    TEST(ScrollToItemTest, StepsAViewportAtATimeUntilTheItemIsBuilt)
    {
        const struct {
            const char* name;
            int target;
            double startOffset;
            double alignment;
            int jumps;
            int direction;
        } cases[] = {
            { "already built", 3, 0, 0.5, 0, 0 },
            // Row 480 starts at 28800; 600 per step and a cache of 100 reach it after 47 steps.
            { "480 up", 480, 0, 0.9, 47, 1 },
            { "back down from the old end", 10, 29400, 0.5, 48, -1 },
        };
        for (const auto& entry : cases) {
            SCOPED_TRACE(entry.name);
            auto port = std::make_shared<ScrollRowsPort>(500, 60, 600);
            port->m_offset = entry.startOffset;
            const ScrollToItemOutcome outcome
                = scrollRowsTo(port, entry.target, 500, entry.alignment);
            ASSERT_TRUE(outcome.finished);
            EXPECT_TRUE(outcome.answer);
            EXPECT_EQ(port->jumps.size(), entry.jumps);
            EXPECT_EQ(port->frames, entry.jumps);
            for (qsizetype i = 1; i < port->jumps.size(); ++i)
                EXPECT_EQ(port->jumps.at(i) - port->jumps.at(i - 1), 600 * entry.direction) << i;
            EXPECT_EQ(
                port->revealed, (QList<double> { double(entry.target), entry.alignment, 300 }));
            EXPECT_EQ(port->itemState(entry.target), ScrollPort::ItemState::mounted);
        }

        // The entry positioning reveals without an animation.
        auto port = std::make_shared<ScrollRowsPort>(500, 60, 600);
        ASSERT_TRUE(scrollRowsTo(port, 300, 500, 0.9, std::chrono::milliseconds(0)).answer);
        EXPECT_EQ(port->revealed.at(2), 0);
    }

    TEST(ScrollToItemTest, AListThatJumpsToAnIndexGoesStraightThere)
    {
        const struct {
            const char* name;
            int rows;
            int buildDelay;
            bool answer;
            int frames;
            int steps;
        } cases[] = {
            { "built at once", 500, 0, true, 0, 0 },
            // Each pass jumps again and waits a frame until the row is there.
            { "built in the background two frames later", 500, 2, true, 2, 0 },
            { "never built within 200 passes", 500, 1000, false, 200, 0 },
            // The list has no such row: it is looked for one viewport at a time, to the end.
            { "a row the list does not have", 100, 0, false, 9, 9 },
        };
        for (const auto& entry : cases) {
            SCOPED_TRACE(entry.name);
            auto port = std::make_shared<ScrollRowsPort>(entry.rows, 60, 600);
            port->m_canJump = true;
            port->m_buildDelay = entry.buildDelay;
            const ScrollToItemOutcome outcome
                = scrollRowsTo(port, 480, 500, 0.9, std::chrono::milliseconds(0));
            ASSERT_TRUE(outcome.finished);
            EXPECT_EQ(outcome.answer, entry.answer);
            EXPECT_EQ(port->frames, entry.frames);
            EXPECT_EQ(port->jumps.size(), entry.steps);
            if (entry.answer)
                EXPECT_EQ(port->revealed, (QList<double> { 480, 0.9, 0 }));
            else
                EXPECT_TRUE(port->revealed.isEmpty());
        }
    }

    TEST(ScrollToItemTest, AnswersFalseWhenTheItemCannotBeReached)
    {
        const struct {
            const char* name;
            int rows;
            int target;
            int count;
            bool hasPosition;
            bool endless;
            int detached;
            int jumps;
        } cases[] = {
            { "no position", 500, 20, 500, false, false, -1, 0 },
            // The caller counts 500 rows; the list ends after 100.
            { "the list ends first", 100, 300, 500, true, false, -1, 9 },
            { "taken out of the list", 500, 2, 500, true, false, 2, 0 },
            { "never built within 200 passes", 500, 400, 500, true, true, -1, 200 },
            { "an index outside the count", 500, 500, 500, true, false, -1, 0 },
            { "a negative index", 500, -1, 500, true, false, -1, 0 },
        };
        for (const auto& entry : cases) {
            SCOPED_TRACE(entry.name);
            auto port = std::make_shared<ScrollRowsPort>(entry.rows, 60, 600);
            port->m_hasPosition = entry.hasPosition;
            port->m_endless = entry.endless;
            port->m_detached = entry.detached;
            const ScrollToItemOutcome outcome = scrollRowsTo(port, entry.target, entry.count);
            ASSERT_TRUE(outcome.finished);
            EXPECT_FALSE(outcome.answer);
            EXPECT_EQ(port->jumps.size(), entry.jumps);
            EXPECT_TRUE(port->revealed.isEmpty());
        }
    }

} // namespace
} // namespace korvane
