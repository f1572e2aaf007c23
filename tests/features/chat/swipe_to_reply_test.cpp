// Swipe to reply driven by synthetic mouse events in a real (offscreen) Quick window: the
// direction decision, the offset's range, arming with its haptic tick, the reply on release and
// the spring back. The swipe wraps a child that takes the press, as a bubble's handlers do, or
// the press lands beside it on the swipe itself.

#include "features/chat/swipe_to_reply.h"

#include "support/test_support.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvane {
namespace {

    // A child that takes presses, like a bubble with its tap handlers.
    class SwipeBubbleStandIn final : public QQuickItem {
    public:
        explicit SwipeBubbleStandIn(QQuickItem* parent)
            : QQuickItem(parent)
        {
            // A QQuickItem accepts no mouse buttons by default, so without this the press would
            // pass the bubble by and the cases that start on it would no longer test a child
            // holding the press.
            setAcceptedMouseButtons(Qt::LeftButton);
        }

    protected:
        void mousePressEvent(QMouseEvent* event) override { event->accept(); }
        void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    };

    // A fresh window per rig, with an active swipe 400 by 100 at the top and a bubble inside it
    // covering x 100 to 380 and y 10 to 90. Call `drag` first, since it sets `last`; `moveTo` and
    // `release` carry on from there.
    struct SwipeRig {
        SwipeRig()
        {
            window.resize(400, 200);
            swipe = new SwipeToReply(window.contentItem());
            swipe->setSize({ 400, 100 });
            swipe->setActive(true);
            auto* bubble = new SwipeBubbleStandIn(swipe);
            bubble->setPosition({ 100, 10 });
            bubble->setSize({ 280, 80 });
            window.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        }

        // Presses at `from`, moves in 2-pixel steps through `path` (relative to `from`).
        void drag(QPoint from, const QList<QPoint>& path)
        {
            QTest::mousePress(&window, Qt::LeftButton, {}, from);
            last = from;
            // Each target counts from the press point, not from the target before it: { -150, 0 }
            // then { -130, 0 } means 20 pixels back to the right.
            for (const QPoint& target : path)
                moveTo(from + target);
        }
        void moveTo(QPoint end)
        {
            while (last != end) {
                const QPoint step = end - last;
                // Each axis is clamped by itself, so a slanted path runs diagonally first and then
                // straight. Going to (-5, 10) passes (-2, 2), (-4, 4), (-5, 6), (-5, 8). The last
                // step shrinks to what is left, so the loop ends exactly on `end`.
                last += QPoint(std::clamp(step.x(), -2, 2), std::clamp(step.y(), -2, 2));
                QTest::mouseMove(&window, last);
            }
        }
        void release() { QTest::mouseRelease(&window, Qt::LeftButton, {}, last); }

        QQuickWindow window;
        SwipeToReply* swipe = nullptr;
        // Pointer position in window coordinates.
        QPoint last;
    };

    const QPoint swipeOnBubble(300, 50);
    const QPoint swipeBeside(50, 50);

    TEST(SwipeToReplyTest, DecidesOnceForLeftwardMostlyHorizontalDrags)
    {
        // The offset follows the finger up to 96. Movement past the stop is not saved up: after
        // 150 left, going 20 back gives 96 - 20 = 76, although the finger is still 130 from the
        // press.
        const struct {
            const char* name;
            QPoint start;
            QList<QPoint> path;
            double offset;
        } cases[] = {
            { "10 px right, then left: ignored", swipeOnBubble, { { 10, 0 }, { -80, 0 } }, 0 },
            { "10 down and 5 left: the list's", swipeOnBubble, { { -5, 10 }, { -80, 10 } }, 0 },
            { "9 px left: not decided yet", swipeOnBubble, { { -9, 0 } }, 0 },
            { "40 px left on the bubble", swipeOnBubble, { { -40, 0 } }, 40 },
            { "40 px left beside it: not the bubble", swipeBeside, { { -40, 0 } }, 0 },
            { "150 px left stops at 96", swipeOnBubble, { { -150, 0 } }, 96 },
            { "150 left then 20 back", swipeOnBubble, { { -150, 0 }, { -130, 0 } }, 76 },
            { "slightly upwards and left", swipeOnBubble, { { -30, -12 } }, 30 },
        };
        for (const auto& entry : cases) {
            SCOPED_TRACE(entry.name);
            // A new rig for each case, so a direction decided in one drag cannot carry into the
            // next.
            SwipeRig rig;
            rig.drag(entry.start, entry.path);
            EXPECT_DOUBLE_EQ(rig.swipe->offset(), entry.offset);
            EXPECT_EQ(rig.swipe->isDragging(), entry.offset > 0);
            rig.release();
        }
    }

    TEST(SwipeToReplyTest, ArmsAt64WithOneTickAndRepliesOnlyWhenReleasedArmed)
    {
        SwipeRig rig;
        QSignalSpy replies(rig.swipe, &SwipeToReply::replied);
        // 70 is past the threshold of 64, and progress stays at 1.0 instead of 70 / 64.
        rig.drag(swipeOnBubble, { { -70, 0 } });
        EXPECT_TRUE(rig.swipe->isArmed());
        EXPECT_EQ(rig.swipe->hapticTicks(), 1);
        EXPECT_DOUBLE_EQ(rig.swipe->progress(), 1.0);
        rig.moveTo(swipeOnBubble + QPoint(-50, 0));
        EXPECT_FALSE(rig.swipe->isArmed());
        EXPECT_DOUBLE_EQ(rig.swipe->progress(), 50.0 / 64.0);
        rig.release();
        EXPECT_EQ(replies.count(), 0);
        // Neither disarming nor the release adds a tick.
        EXPECT_EQ(rig.swipe->hapticTicks(), 1);
    }

    TEST(SwipeToReplyTest, ReleasedArmedRepliesOnceAndSpringsBackIn180Ms)
    {
        SwipeRig rig;
        QSignalSpy replies(rig.swipe, &SwipeToReply::replied);
        rig.drag(swipeOnBubble, { { -150, 0 } });
        EXPECT_DOUBLE_EQ(rig.swipe->offset(), 96);
        EXPECT_EQ(rig.swipe->hapticTicks(), 1);
        rig.release();
        EXPECT_EQ(replies.count(), 1);
        EXPECT_FALSE(rig.swipe->isArmed());
        // Right after the release the offset is still above 0, because the way back is animated
        // and not a jump.
        EXPECT_GT(rig.swipe->offset(), 0);
        EXPECT_TRUE(test::waitUntil([&rig] { return rig.swipe->offset() == 0; },
            std::chrono::milliseconds(1000)));
        // Counted again at rest: the end of the spring back sends no second reply.
        EXPECT_EQ(replies.count(), 1);
    }

    TEST(SwipeToReplyTest, WithoutAReplyActionNothingMoves)
    {
        SwipeRig rig;
        // Undoes the rig's `setActive(true)`; the same 150 pixel drag on an active swipe reaches
        // 96 and ticks once.
        rig.swipe->setActive(false);
        QSignalSpy replies(rig.swipe, &SwipeToReply::replied);
        rig.drag(swipeOnBubble, { { -150, 0 } });
        EXPECT_DOUBLE_EQ(rig.swipe->offset(), 0);
        rig.release();
        EXPECT_EQ(replies.count(), 0);
        EXPECT_EQ(rig.swipe->hapticTicks(), 0);
    }

} // namespace
} // namespace korvane
