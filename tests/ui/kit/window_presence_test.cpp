// WindowPresence of an item: its window exposed, active and covered by no WindowCover, followed
// through the offscreen platform's own showing, hiding and activation of real windows, through
// covers that come and go or change windows, through the item's move to another window and the
// window's end; inFront changes exactly when one of its parts changes it.

#include "ui/kit/window_cover.h"
#include "ui/kit/window_presence.h"

#include "support/test_support.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::waitUntil;

    struct Expected {
        bool exposed;
        // None where the platform decides: a hidden window may keep the focus it had.
        std::optional<bool> active;
        bool covered;
    };

    std::string describe(const WindowPresence& presence)
    {
        return std::string("exposed ") + (presence.isExposed() ? "yes" : "no") + ", active "
            + (presence.isActive() ? "yes" : "no") + ", covered "
            + (presence.isCovered() ? "yes" : "no");
    }

    TEST(WindowPresenceTest, FollowsTheWindowItsCoversAndTheItem)
    {
        auto first = std::make_unique<QQuickWindow>();
        QQuickWindow second;
        for (QQuickWindow* window : { first.get(), &second })
            window->resize(200, 200);
        QQuickItem item;
        WindowPresence presence(&item);
        QSignalSpy inFrontChanges(&presence, &WindowPresence::inFrontChanged);
        // A cover of its own item, which may sit in either window.
        QQuickItem coverItem;
        auto cover = std::make_unique<WindowCover>();
        cover->setItem(&coverItem);

        const auto showAndActivate = [](QQuickWindow& window) {
            window.show();
            window.requestActivate();
        };
        const struct Step {
            const char* name;
            std::function<void()> act;
            Expected expected;
        } steps[] = {
            { "in no window", [] {}, { false, false, false } },
            { "in a window not shown", [&] { item.setParentItem(first->contentItem()); },
                { false, false, false } },
            { "the window shown and active", [&] { showAndActivate(*first); },
                { true, true, false } },
            { "another window in front", [&] { showAndActivate(second); }, { true, false, false } },
            { "its window in front again", [&] { first->requestActivate(); },
                { true, true, false } },
            { "a cover in the other window",
                [&] {
                    coverItem.setParentItem(second.contentItem());
                    cover->setActive(true);
                },
                { true, true, false } },
            { "the cover moves into its window",
                [&] { coverItem.setParentItem(first->contentItem()); }, { true, true, true } },
            { "the cover ends", [&] { cover->setActive(false); }, { true, true, false } },
            { "the cover again", [&] { cover->setActive(true); }, { true, true, true } },
            { "the cover goes away", [&] { cover.reset(); }, { true, true, false } },
            { "the window hidden", [&] { first->hide(); }, { false, std::nullopt, false } },
            { "the window shown again", [&] { showAndActivate(*first); }, { true, true, false } },
            { "the item moved to the other window",
                [&] { item.setParentItem(second.contentItem()); }, { true, false, false } },
            { "that window in front", [&] { second.requestActivate(); }, { true, true, false } },
            { "back, and its window goes",
                [&] {
                    item.setParentItem(first->contentItem());
                    first.reset();
                },
                { false, false, false } },
        };
        bool wasInFront = false;
        int changes = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.act();
            const Expected want = step.expected;
            EXPECT_TRUE(waitUntil([&] {
                return presence.isExposed() == want.exposed
                    && (!want.active || presence.isActive() == *want.active)
                    && presence.isCovered() == want.covered;
            })) << describe(presence);
            const bool inFront = want.exposed && want.active.value_or(false) && !want.covered;
            EXPECT_EQ(presence.isInFront(), inFront);
            if (inFront != wasInFront)
                ++changes;
            wasInFront = inFront;
            EXPECT_EQ(inFrontChanges.count(), changes);
        }
    }

    // Anything but an item has no window, and is in front of nobody.
    TEST(WindowPresenceTest, AnObjectThatIsNoItemIsInFrontOfNobody)
    {
        QQuickWindow window;
        window.show();
        window.requestActivate();
        ASSERT_TRUE(waitUntil([&] { return window.isExposed() && window.isActive(); }));
        QObject object;
        const WindowPresence* presence = WindowPresence::qmlAttachedProperties(&object);
        EXPECT_FALSE(presence->isInFront());
        EXPECT_EQ(presence->parent(), &object);
    }

} // namespace
} // namespace korvane
