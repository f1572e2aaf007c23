import QtQuick
import QtTest
import Korvane

TestCase {
    id: testCase
    name: "AdaptiveShell"
    when: windowShown
    visible: true
    width: 1000
    height: 640

    Component {
        id: shellComponent
        AdaptiveShell {
            height: 600
            router: AppRouter { }
        }
    }

    function makeShell(width) {
        const shell = createTemporaryObject(shellComponent, testCase,
                                            { width: width, windowWidth: width });
        verify(shell);
        return shell;
    }

    function topPage(shell) {
        const stack = shell.router.rootStack.count > 0
            ? shell.router.rootStack : shell.router.branchStack(shell.router.currentIndex);
        return findChild(shell, "page:" + stack.topLocation);
    }

    function test_layout_data() {
        return [
            { tag: "839: bottom bar", width: 839, wide: false },
            { tag: "840: rail", width: 840, wide: true },
        ];
    }

    function test_layout(data) {
        const shell = makeShell(data.width);
        compare(shell.wide, data.wide);
        compare(findChild(shell, "navigationRail").visible, data.wide);
        compare(findChild(shell, "railDivider").visible, data.wide);
        compare(findChild(shell, "bottomBar").visible, !data.wide);
        compare(findChild(shell, "radioStateDot").visible, data.wide);
        if (data.wide) {
            compare(findChild(shell, "railDivider").width, 1);
            compare(findChild(shell, "radioStateDot").width, 12);
            compare(findChild(shell, "radioStateDot").color, "#9aa0a6");
        }
        // The application opens on the connection tab, on the connection screen itself.
        compare(shell.router.currentIndex, 3);
        const page = topPage(shell);
        verify(page && page.visible);
        const screen = findChild(page, "routeScreen");
        verify(screen.active);
        tryVerify(() => screen.item && screen.item.visible);
        compare(screen.item.objectName, "connectionPage");
        verify(!findChild(page, "placeholderText").visible);
        const tabs = data.wide ? "railTab" : "barTab";
        for (let i = 0; i < 5; ++i)
            verify(findChild(shell, tabs + i).visible);
    }

    function test_badges_data() {
        return [
            { tag: "0: none", count: 0, text: "", shown: false },
            { tag: "1", count: 1, text: "1", shown: true },
            { tag: "99", count: 99, text: "99", shown: true },
            { tag: "100: 99+", count: 100, text: "99+", shown: true },
        ];
    }

    function test_badges(data) {
        for (const width of [839, 840]) {
            const shell = makeShell(width);
            const chatTab = findChild(shell, (width >= 840 ? "railTab" : "barTab") + "0");
            const settingsTab = findChild(shell, (width >= 840 ? "railTab" : "barTab") + "4");
            shell.shell.unreadCount = data.count;
            compare(findChild(chatTab, "tabBadge").visible, data.shown);
            compare(findChild(chatTab, "tabBadgeText").text, data.text);
            verify(!findChild(settingsTab, "tabBadge").visible);
            verify(!findChild(settingsTab, "tabDot").visible);
            shell.shell.updateAvailable = true;
            verify(findChild(settingsTab, "tabDot").visible);
            verify(!findChild(chatTab, "tabDot").visible);
        }
    }

    function test_tabStacksSurviveResizeAndReselectResets() {
        const shell = makeShell(1000);
        shell.router.go("/nodes/42");
        const nodesPage = topPage(shell);
        compare(findChild(nodesPage, "pageTitle").text, "NodesPage");
        verify(findChild(nodesPage, "placeholderArguments").text.indexOf("nodeNum: 42") >= 0);

        mouseClick(findChild(shell, "railTab4"));
        compare(shell.router.currentIndex, 4);
        shell.router.push("/settings/channels");
        shell.router.push("/settings/channels/3?new=1");
        const editPage = topPage(shell);
        verify(findChild(editPage, "placeholderArguments").text.indexOf("isNew: true") >= 0);

        // The tab rows lay out on the next frame; a click before it would miss its tab.
        shell.windowWidth = 839;
        shell.width = 839;
        waitForRendering(shell);
        mouseClick(findChild(shell, "barTab1"));
        compare(topPage(shell), nodesPage);
        verify(nodesPage.visible);
        shell.windowWidth = 1200;
        shell.width = 1200;
        waitForRendering(shell);
        mouseClick(findChild(shell, "railTab4"));
        compare(topPage(shell), editPage);
        compare(shell.router.branchStack(4).count, 3);

        // The current tab tapped again goes back to its root.
        mouseClick(findChild(shell, "railTab4"));
        compare(shell.router.location, "/settings");
        compare(shell.router.branchStack(1).count, 2);
    }

    function test_pagesAboveTheShellAndNotFound() {
        const shell = makeShell(1000);
        shell.router.go("/node/abc");
        verify(findChild(shell, "rootStack").visible);
        const page = topPage(shell);
        compare(findChild(page, "pageTitle").text, "Страница не найдена");
        verify(findChild(page, "placeholderText").text.indexOf("/node/abc") >= 0);
        mouseClick(findChild(page, "backButton"));
        verify(!findChild(shell, "rootStack").visible);
        compare(shell.router.location, "/connection");

        shell.router.push("/node/42/telemetry/power");
        const telemetry = topPage(shell);
        compare(findChild(telemetry, "pageTitle").text, "TelemetryPage");
        verify(findChild(telemetry, "backButton").visible);
    }

    function test_settingsPlaceholderCarriesTheUpdateBanner() {
        const shell = makeShell(1000);
        shell.router.go("/settings");
        const banner = findChild(topPage(shell), "updateBanner");
        verify(banner);
        verify(!banner.visible);
        compare(banner.height, 0);
    }

    Component {
        id: badgeComponent
        LinkBadge { }
    }

    function test_linkBadge() {
        const badge = createTemporaryObject(badgeComponent, testCase);
        verify(!badge.visible);
        compare(badge.width, 0);
        badge.model.mirrorState = 2;
        verify(badge.visible);
        verify(findChild(badge, "linkGlobe").visible);
        verify(!findChild(badge, "linkLabel").visible);
        compare(findChild(badge, "linkGlobe").color, "#34c759");
        compare(findChild(badge, "linkGlobe").size, 18);
        badge.model.shortName = "BS";
        verify(findChild(badge, "linkLabel").visible);
        compare(findChild(badge, "linkLabel").color, "#ff453a");
        tryVerify(() => findChild(badge, "linkGlobe").x < findChild(badge, "linkLabel").x);
    }

    Component {
        id: bannerComponent
        UpdateBanner {
            width: 600
        }
    }

    function test_updateBanner() {
        const banner = createTemporaryObject(bannerComponent, testCase);
        verify(!banner.visible);
        compare(banner.implicitHeight, 0);

        banner.model.showRelease("1.2.0", "https://example.org/r", "\n\n");
        verify(banner.visible);
        verify(banner.implicitHeight > 0);
        compare(findChild(banner, "bannerTitle").text, "Вышла версия 1.2.0");
        verify(!findChild(banner, "bannerDetails").visible);
        verify(!findChild(banner, "bannerSummary").visible);
        verify(findChild(banner, "bannerDownload").enabled);

        banner.model.showRelease("1.3.0", "ftp://example.org/r", "Faster.\n## Fixes");
        verify(findChild(banner, "bannerDetails").visible);
        compare(findChild(banner, "bannerSummary").text, "Faster.\nFixes");
        verify(!findChild(banner, "bannerDownload").enabled);
    }
}
