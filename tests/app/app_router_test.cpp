/*
 * Checks how the router turns location strings into stacks of pages: one stack for each tab, and a
 * root stack whose pages cover the tabs. Apart from the static transition check, the tests build a
 * router of their own, drive it through go, push, selectTab and back, and then read the stacks,
 * the current tab, the location or the signal counts. Go rebuilds a stack from the location and
 * keeps the pages both have in common, while push adds one page on top of what is open. Page keys
 * tell a kept page from a new one at the same location.
 */
#include "app/app_router.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Tab positions as selectTab, branchStack and currentIndex number them; a change in the
    // router's tab order has to be made here too.
    constexpr int chat = 0, nodes = 1, map = 2, connection = 3, settings = 4;

    // Lists the locations from the tab's root up, so the last entry is the page on top.
    QStringList stackOf(const AppRouter& router, int branch)
    {
        return router.branchStack(branch)->locations();
    }

    TEST(AppRouterTest, StartsOnTheConnectionTabUnlessGivenAnotherLocation)
    {
        // A null string and the bare slash both fall back to the connection tab, the same place
        // its own location leads to.
        for (const QString& start : { QString(), u"/"_s, u"/connection"_s }) {
            AppRouter router;
            router.start(start);
            EXPECT_EQ(router.currentIndex(), connection);
            EXPECT_EQ(router.location(), u"/connection"_s);
            EXPECT_EQ(router.rootStack()->count(), 0);
        }
        AppRouter router;
        router.start(u"/settings/lora"_s);
        EXPECT_EQ(router.currentIndex(), settings);
        // Starting on an inner page also puts the tab's root below it, which leaves a page to
        // return to.
        EXPECT_EQ(stackOf(router, settings), (QStringList { u"/settings"_s, u"/settings/lora"_s }));
    }

    TEST(AppRouterTest, EachTabKeepsItsStackAndReselectingReturnsItToItsRoot)
    {
        AppRouter router;
        router.go(u"/chat/dm%3A42"_s);
        EXPECT_EQ(router.currentIndex(), chat);
        EXPECT_EQ(stackOf(router, chat), (QStringList { u"/chat"_s, u"/chat/dm%3A42"_s }));
        // The location keeps its percent escape while the argument is decoded: dm%3A42 in the path
        // becomes dm:42 for the page.
        EXPECT_EQ(
            router.branchStack(chat)->pages().last().arguments.value(u"chatId"_s), u"dm:42"_s);

        // Push adds to the tab that is current, so the tab is selected first; its root and the two
        // pushed pages make the count of 3 checked below.
        router.selectTab(settings);
        router.push(u"/settings/channels"_s);
        router.push(u"/settings/channels/2?new=1"_s);
        EXPECT_EQ(router.location(), u"/settings/channels/2?new=1"_s);

        router.selectTab(nodes);
        EXPECT_EQ(router.location(), u"/nodes"_s);
        router.selectTab(chat);
        EXPECT_EQ(router.location(), u"/chat/dm%3A42"_s);
        router.selectTab(settings);
        EXPECT_EQ(router.location(), u"/settings/channels/2?new=1"_s);
        EXPECT_EQ(router.branchStack(settings)->count(), 3);

        // Tapping the current tab again leaves the pages opened inside it.
        const int rootKey = router.branchStack(settings)->pages().first().pageKey;
        router.selectTab(settings);
        EXPECT_EQ(stackOf(router, settings), QStringList { u"/settings"_s });
        EXPECT_EQ(router.branchStack(settings)->pages().first().pageKey, rootKey);
        EXPECT_EQ(stackOf(router, chat), (QStringList { u"/chat"_s, u"/chat/dm%3A42"_s }));
        // A tab that was never selected already holds its root page.
        EXPECT_EQ(stackOf(router, map), QStringList { u"/map"_s });
    }

    TEST(AppRouterTest, GoingKeepsTheUnchangedBottomOfAStack)
    {
        AppRouter router;
        router.go(u"/settings/channels"_s);
        // Held by value, so the keys from before stay available for comparison after the stack
        // changes.
        const QList<RoutePage> before = router.branchStack(settings)->pages();
        // Opening a page one level deeper may only append a row. A removal or a reset would make a
        // view drop pages that have not changed.
        QSignalSpy removed(router.branchStack(settings), &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(router.branchStack(settings), &QAbstractItemModel::modelReset);
        router.go(u"/settings/channels/share"_s);
        const QList<RoutePage> after = router.branchStack(settings)->pages();
        ASSERT_EQ(after.size(), 3);
        EXPECT_EQ(after[0].pageKey, before[0].pageKey);
        EXPECT_EQ(after[1].pageKey, before[1].pageKey);
        EXPECT_EQ(removed.count(), 0);
        EXPECT_EQ(reset.count(), 0);
        // Only the tab's root is common to both locations, so channels and share give way to app
        // and area while the first key survives.
        router.go(u"/settings/app/area"_s);
        EXPECT_EQ(stackOf(router, settings),
            (QStringList { u"/settings"_s, u"/settings/app"_s, u"/settings/app/area"_s }));
        EXPECT_EQ(router.branchStack(settings)->pages()[0].pageKey, before[0].pageKey);
    }

    TEST(AppRouterTest, NodeAndTraceroutePagesCoverTheShellAndCloseBackToIt)
    {
        AppRouter router;
        router.go(u"/map"_s);
        router.push(u"/node/42"_s);
        router.push(u"/node/42/telemetry/device"_s);
        EXPECT_EQ(router.currentIndex(), map);
        EXPECT_EQ(router.rootStack()->locations(),
            (QStringList { u"/node/42"_s, u"/node/42/telemetry/device"_s }));
        // A tab page opened from there stays above the shell too.
        router.push(u"/chat/dm%3A42"_s);
        // Because a page already covers the tabs, the chat page joins the root stack as its third
        // entry, and the current tab remains the map.
        EXPECT_EQ(router.rootStack()->count(), 3);
        EXPECT_EQ(router.currentIndex(), map);

        EXPECT_TRUE(router.back());
        EXPECT_TRUE(router.back());
        EXPECT_TRUE(router.back());
        EXPECT_EQ(router.location(), u"/map"_s);
        // The three steps back emptied the root stack, and the map tab holds only its root, so
        // there is nothing left to close.
        EXPECT_FALSE(router.back());

        // Going to a page above the shell stacks its parent below it.
        router.go(u"/node/7/traceroutes"_s);
        EXPECT_EQ(router.rootStack()->locations(),
            (QStringList { u"/node/7"_s, u"/node/7/traceroutes"_s }));
        // Going to a tab location closes them.
        router.go(u"/nodes/7"_s);
        EXPECT_EQ(router.rootStack()->count(), 0);
        EXPECT_EQ(router.currentIndex(), nodes);
    }

    TEST(AppRouterTest, BadLocationsOpenTheNotFoundPage)
    {
        // Covers text for a number, a number beyond 32 bits (the largest is 4294967295), a
        // negative one, an exponent form a lenient parser would read as 1000, an unknown telemetry
        // kind, a broken percent escape and an unknown path.
        const QString bad[] = { u"/node/abc"_s, u"/node/99999999999"_s, u"/node/-1"_s,
            u"/traceroute/1e3"_s, u"/node/1/telemetry/foo"_s, u"/chat/%ZZ"_s, u"/unknown"_s };
        for (const QString& location : bad) {
            SCOPED_TRACE(location.toStdString());
            AppRouter router;
            router.go(u"/settings/user"_s);
            router.go(location);
            ASSERT_EQ(router.rootStack()->count(), 1);
            const RoutePage& page = router.rootStack()->pages().first();
            EXPECT_EQ(page.view, AppRouter::notFoundView.toString());
            // The page receives the location exactly as given, even where its escape cannot be
            // decoded.
            EXPECT_EQ(page.arguments.value(u"location"_s), location);
            EXPECT_EQ(router.location(), location);
            // What was open stays underneath.
            EXPECT_TRUE(router.back());
            EXPECT_EQ(router.location(), u"/settings/user"_s);

            // Push must end on the same page as go; the step back emptied the root stack, so its
            // first page is the one just pushed.
            router.push(location);
            EXPECT_EQ(router.rootStack()->pages().first().view, AppRouter::notFoundView.toString());
        }
    }

    TEST(AppRouterTest, SplitPagesSkipTheTransitionOnlyInAWideWindow)
    {
        const int split = static_cast<int>(PageKind::split);
        const int standard = static_cast<int>(PageKind::standard);
        const int slide = static_cast<int>(PageKind::slideFromEnd);
        // The limit belongs to the wide side: a split page animates at 839.9 and no longer at 840,
        // while the other kinds still animate at or above it.
        EXPECT_TRUE(AppRouter::animatesIn(split, 839.9));
        EXPECT_FALSE(AppRouter::animatesIn(split, 840));
        EXPECT_TRUE(AppRouter::animatesIn(standard, 840));
        EXPECT_TRUE(AppRouter::animatesIn(slide, 2000));
    }

    TEST(AppRouterTest, LocationChangesAreSignalledOnce)
    {
        AppRouter router;
        QSignalSpy location(&router, &AppRouter::locationChanged);
        QSignalSpy tab(&router, &AppRouter::currentIndexChanged);
        // A new router is on the connection tab even without start, so going there changes nothing
        // and must stay silent.
        router.go(u"/connection"_s);
        EXPECT_EQ(location.count(), 0);
        router.selectTab(chat);
        EXPECT_EQ(location.count(), 1);
        EXPECT_EQ(tab.count(), 1);
        // Index 7 lies outside the five tabs and is ignored, so the count stays at 1.
        router.selectTab(7);
        EXPECT_EQ(location.count(), 1);
    }

    // The shell hands the keyboard to the page on screen whenever it changes: every change of
    // that page (another tab, a page opened or closed, the same location opened again) must be
    // told, and only those.
    TEST(AppRouterTest, ThePageOnScreenAndWhetherBackCloses)
    {
        AppRouter router;
        QSignalSpy shown(&router, &AppRouter::shownPageChanged);
        // Looks the stack up at each call, so it gives the top page of that moment.
        const auto topKey
            = [&](int branch) { return router.branchStack(branch)->pages().constLast().pageKey; };
        EXPECT_EQ(router.shownPageKey(), topKey(connection));
        EXPECT_FALSE(router.canGoBack());

        router.push(u"/connection/journal"_s);
        EXPECT_EQ(shown.count(), 1);
        EXPECT_EQ(router.shownPageKey(), topKey(connection));
        EXPECT_TRUE(router.canGoBack());
        const int journal = router.shownPageKey();

        // Pushing the same location again opens a second page with a key of its own, which is why
        // the shown page is told by key and not by location.
        router.push(u"/connection/journal"_s);
        EXPECT_EQ(shown.count(), 2);
        EXPECT_NE(router.shownPageKey(), journal);

        router.selectTab(chat);
        EXPECT_EQ(shown.count(), 3);
        EXPECT_EQ(router.shownPageKey(), topKey(chat));
        // The journal pages still open in the connection tab do not count: only the current tab
        // and the root stack decide whether back can close something.
        EXPECT_FALSE(router.canGoBack());
        router.selectTab(7);
        EXPECT_EQ(shown.count(), 3);

        router.push(u"/node/42"_s);
        EXPECT_EQ(shown.count(), 4);
        // Once a page covers the tabs, the shown key comes from the root stack; after back it is
        // again the chat tab's top page.
        EXPECT_EQ(router.shownPageKey(), router.rootStack()->pages().constLast().pageKey);
        EXPECT_TRUE(router.canGoBack());
        EXPECT_TRUE(router.back());
        EXPECT_EQ(shown.count(), 5);
        EXPECT_EQ(router.shownPageKey(), topKey(chat));
        EXPECT_FALSE(router.canGoBack());
        // A refused step back must not signal either, so the count stays at 5.
        EXPECT_FALSE(router.back());
        EXPECT_EQ(shown.count(), 5);
    }

} // namespace
} // namespace korvane
