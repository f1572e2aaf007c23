import QtQuick
import QtQuick.Controls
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
            // Idle grey, in the tone that reads on the rail.
            compare(shell.shell.radioStateColor, "#9aa0a6");
            compare(findChild(shell, "radioStateDot").color,
                    Theme.legibleMark("#9aa0a6", Theme.navigationRailColor));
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
        // The route's screen, chosen node and all.
        compare(findChild(nodesPage, "nodesPage").nodeNum, 42);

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

    // A tab that is not shown leaves the window with its pages, so that what changes in it
    // (counters, lists, markers under live traffic) draws no frame, and their models follow
    // nothing that changes with the traffic; it comes back as it was.
    function test_hiddenTabsLeaveTheWindow() {
        const shell = makeShell(1000);
        const window = testCase.Window.window;
        shell.router.go("/nodes/42");
        const nodesPage = topPage(shell);
        const screen = findChild(nodesPage, "nodesPage");
        const detail = findChild(screen, "nodeDetailPane");
        compare(screen.Window.window, window);
        verify(screen.model.shown);
        verify(detail.model.shown);
        const width = screen.windowWidth;

        mouseClick(findChild(shell, "railTab4"));
        compare(shell.router.currentIndex, 4);
        compare(screen.Window.window, null);
        compare(topPage(shell).Window.window, window);
        verify(!screen.model.shown);
        verify(!detail.model.shown);
        // Laid out as before, by the window the shell measures.
        compare(screen.windowWidth, width);

        mouseClick(findChild(shell, "railTab1"));
        compare(topPage(shell), nodesPage);
        compare(screen.Window.window, window);
        compare(screen.nodeNum, 42);
        verify(nodesPage.visible);
        verify(screen.model.shown);
        verify(detail.model.shown);

        // A node's own page under another page.
        shell.router.go("/node/42");
        const nodePage = findChild(topPage(shell), "nodeDetailPage");
        verify(nodePage.model.shown);
        verify(!screen.model.shown);
        shell.router.push("/node/42/traceroutes");
        verify(!nodePage.model.shown);
        shell.router.back();
        verify(nodePage.model.shown);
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
        // A built screen: its own app bar, with the back button of a page above the shell.
        compare(findChild(telemetry, "pageTitle").text, "Метрики питания");
        verify(findChild(telemetry, "appBarBack").visible);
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
        compare(badge.model.globeColor, "#34c759");
        compare(findChild(badge, "linkGlobe").color, Theme.legibleMark("#34c759", Theme.appBarColor));
        compare(findChild(badge, "linkGlobe").size, 18);
        badge.model.shortName = "BS";
        verify(findChild(badge, "linkLabel").visible);
        // The idle radio's grey, as the rail's dot.
        compare(badge.model.labelColor, "#9aa0a6");
        compare(findChild(badge, "linkLabel").color, Theme.legibleText("#9aa0a6", Theme.appBarColor));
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

    function connectionScreen(shell) {
        const page = findChild(shell, "page:/connection");
        const screen = findChild(page, "routeScreen");
        tryVerify(() => screen.item !== null);
        // Columns lay out before the next frame; a click before it would hit the wrong row.
        waitForRendering(shell);
        return screen.item;
    }

    function typeKeys(keys) {
        for (const key of keys)
            keyClick(key);
    }

    // Keys typed after the connection page was left, by a tab or by a route, never reach its
    // host field: not its text, not Backspace, not Enter. The page on screen holds the keyboard;
    // back on the connection tab the field has it again.
    function test_keyboardFocusFollowsThePageOnScreen() {
        const shell = makeShell(1000);
        const connection = connectionScreen(shell);
        const field = findChild(connection, "hostField");
        mouseClick(field);
        verify(field.activeFocus);
        typeKeys("ab");
        compare(field.text, "ab");

        const leave = [
            () => mouseClick(findChild(shell, "railTab0")),
            () => shell.router.push("/connection/journal"),
            () => shell.router.push("/node/42"),
        ];
        for (const step of leave) {
            mouseClick(findChild(shell, "railTab3"));
            tryVerify(() => field.activeFocus);
            step();
            verify(!field.activeFocus);
            const shown = topPage(shell);
            verify(shown !== findChild(shell, "page:/connection"));
            tryVerify(() => shown.activeFocus, 1000, "the page on screen has the keyboard");
            keyClick(Qt.Key_Backspace);
            typeKeys("QW");
            keyClick(Qt.Key_Return);
            compare(field.text, "ab");
            compare(connection.model.stateName, "idle");
            shell.router.selectTab(3);
        }
    }

    function test_backByKeyboardAndMouse_data() {
        return [
            { tag: "Esc", back: () => keyClick(Qt.Key_Escape) },
            { tag: "Alt+Left", back: () => keyClick(Qt.Key_Left, Qt.AltModifier) },
            { tag: "mouse back button", back: shell => mouseClick(shell, 150, 500, Qt.BackButton) },
        ];
    }

    // Every pushed page and every page above the shell goes back as its back button does; a
    // tab's root page stays.
    function test_backByKeyboardAndMouse(data) {
        const shell = makeShell(1000);
        shell.router.go("/settings");
        shell.router.push("/settings/channels");
        shell.router.push("/settings/channels/3");
        compare(shell.router.location, "/settings/channels/3");
        data.back(shell);
        compare(shell.router.location, "/settings/channels");
        data.back(shell);
        compare(shell.router.location, "/settings");
        data.back(shell);
        compare(shell.router.location, "/settings");

        shell.router.push("/node/42/traceroutes");
        verify(findChild(shell, "rootStack").visible);
        data.back(shell);
        verify(!findChild(shell, "rootStack").visible);
        compare(shell.router.location, "/settings");
    }

    Component {
        id: popupComponent
        // As the kit's dialogs and sheets are: modal, taking the keyboard while open.
        Popup {
            id: popup
            modal: true
            focus: true
            x: 300
            y: 200
            width: 240
            height: 120

            CloseOnBack {
                popup: popup
            }
        }
    }

    Component {
        id: sheetComponent
        BottomSheet {
            Rectangle {
                implicitHeight: 200
                color: "steelblue"
            }
        }
    }

    Component {
        id: dialogComponent
        ConfirmDialog {
            title: "Удалить?"
            text: "Пояснение"
            actionText: "Удалить"
        }
    }

    // An open dialog, sheet or menu closes first; only the next back leaves the page. The
    // mouse's back button closes it wherever it is clicked, over the popup too.
    function test_backClosesAnOpenPopupFirst_data() {
        const popups = [
            { name: "a popup", component: popupComponent },
            { name: "the kit's sheet", component: sheetComponent },
            { name: "the kit's dialog", component: dialogComponent },
        ];
        const backs = test_backByKeyboardAndMouse_data().concat([{
            tag: "mouse back button over the popup",
            back: (shell, popup) => {
                const centre = popup.contentItem.mapToItem(shell, popup.contentItem.width / 2,
                                                           popup.contentItem.height / 2);
                mouseClick(shell, centre.x, centre.y, Qt.BackButton);
            }
        }]);
        const rows = [];
        for (const popup of popups)
            for (const back of backs)
                rows.push({ tag: popup.name + ", " + back.tag, component: popup.component,
                            back: back.back, overPopup: back.tag.endsWith("over the popup") });
        return rows;
    }

    function test_backClosesAnOpenPopupFirst(data) {
        const shell = makeShell(1000);
        shell.router.push("/connection/journal");
        const popup = createTemporaryObject(data.component, shell, { parent: shell });
        popup.open();
        tryVerify(() => popup.opened);
        data.back(shell, popup);
        tryVerify(() => !popup.visible);
        compare(shell.router.location, "/connection/journal");
        // The page under the closed popup goes back as before.
        if (data.overPopup)
            mouseClick(shell, 150, 500, Qt.BackButton);
        else
            data.back(shell, popup);
        compare(shell.router.location, "/connection");
    }

    // A dialog over a sheet: each back closes the popup on top, the dialog first.
    function test_backClosesTheTopPopupFirst_data() {
        return test_backByKeyboardAndMouse_data().concat([{
            tag: "mouse back button over the dialog",
            back: (shell, dialog) => mouseClick(dialog.contentItem, 5, 5, Qt.BackButton)
        }]);
    }

    function test_backClosesTheTopPopupFirst(data) {
        const shell = makeShell(1000);
        shell.router.push("/connection/journal");
        const sheet = createTemporaryObject(sheetComponent, shell, { parent: shell });
        sheet.open();
        tryVerify(() => sheet.opened);
        const dialog = createTemporaryObject(dialogComponent, shell, { parent: shell });
        dialog.open();
        tryVerify(() => dialog.opened);
        data.back(shell, dialog);
        tryVerify(() => !dialog.visible);
        verify(sheet.visible);
        data.back(shell, sheet);
        tryVerify(() => !sheet.visible);
        compare(shell.router.location, "/connection/journal");
    }

    // At 1920 px the page content keeps its width limit and stands in the middle of the page;
    // the screens and the placeholder pages alike.
    function test_contentWidthIsLimitedAndCentred() {
        const shell = makeShell(1920);
        const connection = connectionScreen(shell);
        const page = findChild(shell, "page:/connection");
        for (const name of ["statusCard", "recentCard", "tcpCard"]) {
            const card = findChild(connection, name);
            compare(card.width, PageLayout.maxContentWidth, name);
            const left = card.mapToItem(page, 0, 0).x;
            fuzzyCompare(left + card.width / 2, page.width / 2, 1, name);
        }
        const field = findChild(connection, "hostField");
        verify(field.width < PageLayout.maxContentWidth, field.width);

        shell.router.go("/settings");
        const settings = topPage(shell);
        const text = findChild(settings, "placeholderText");
        compare(text.width, PageLayout.maxContentWidth);
        fuzzyCompare(text.mapToItem(settings, 0, 0).x + text.width / 2, settings.width / 2, 1);

        // A narrow window keeps the margins.
        const narrow = makeShell(600);
        const card = findChild(connectionScreen(narrow), "statusCard");
        compare(card.width, 600 - 2 * PageLayout.margin);
    }

    // The accents the settings offer.
    readonly property var accents: ["#2e9e8f", "#22c55e", "#3b82f6", "#5c6bc0", "#8e5cc4",
                                    "#d2508a", "#e67e22"]

    function test_contrastTable_data() {
        return [
            { tag: "light", dark: false, black: false },
            { tag: "dark", dark: true, black: false },
            { tag: "black", dark: true, black: true },
        ];
    }

    // What the shell and the connection page draw, read from the live items, against the surface
    // each sits on: 4.5:1 for text, 3:1 for icons and dots; every scheme, every accent, every
    // radio state.
    function test_contrastTable(data) {
        const shell = makeShell(1000);
        const connection = connectionScreen(shell);
        const badge = findChild(connection, "linkBadge");
        const label = findChild(badge, "linkLabel");
        const globe = findChild(badge, "linkGlobe");
        const dot = findChild(shell, "radioStateDot");
        const stateDot = findChild(connection, "stateDot");
        const field = findChild(connection, "hostField");
        const subtitle = findChild(findChild(connection, "recentEmpty"), "tileSubtitle");
        const tip = findChild(badge, "linkLabelTip");
        badge.model.shortName = "BASE";
        badge.model.mirrorState = 1;
        const wasSeed = Theme.seed;
        const wasDark = Theme.dark;
        const wasBlack = Theme.black;
        try {
            for (const accent of accents) {
                Theme.seed = accent;
                Theme.dark = data.dark;
                Theme.black = data.black;
                const rows = [
                    ["field text", field.color, Theme.cardColor, 4.5],
                    ["field hint", field.placeholderTextColor, Theme.cardColor, 4.5],
                    ["row subtitle", subtitle.color, Theme.cardColor, 4.5],
                    ["tooltip", tip.contentItem.color, tip.background.color, 4.5],
                ];
                for (let state = 0; state <= 5; ++state) {
                    badge.model.radioState = state;
                    shell.shell.radioState = state;
                    rows.push(["node label, state " + state, label.color, Theme.appBarColor, 4.5]);
                    rows.push(["rail dot, state " + state, dot.color, Theme.navigationRailColor, 3]);
                }
                for (let mirror = 0; mirror <= 3; ++mirror) {
                    badge.model.mirrorState = mirror;
                    rows.push(["globe, mirror " + mirror, globe.color, Theme.appBarColor, 3]);
                }
                rows.push(["card dot", stateDot.color, Theme.cardColor, 3]);
                for (const row of rows) {
                    const ratio = Theme.contrast(row[1], row[2]);
                    verify(ratio >= row[3], accent + " " + row[0] + ": " + row[1] + " on " + row[2]
                           + " is " + ratio.toFixed(2));
                }
            }
        } finally {
            Theme.seed = wasSeed;
            Theme.dark = wasDark;
            Theme.black = wasBlack;
        }
    }

    // A tooltip opens beside what it describes, never over it: above where there is room, below
    // a header at the window's top edge.
    function test_tooltipsNeverCoverTheirItem() {
        const shell = makeShell(1000);
        const connection = connectionScreen(shell);
        const badge = findChild(connection, "linkBadge");
        badge.model.shortName = "BASE";
        const label = findChild(badge, "linkLabel");
        const tip = findChild(badge, "linkLabelTip");
        tryVerify(() => label.width > 0);
        // The header lays the badge out before the next frame.
        waitForRendering(shell);
        mouseMove(label, label.width / 2, label.height / 2);
        tryVerify(() => tip.opened, 3000);
        compare(tip.contentItem.text, "BASE: не подключена");
        const labelRect = label.mapToItem(null, 0, 0, label.width, label.height);
        const tipRect = tip.contentItem.mapToItem(null, -tip.leftPadding, -tip.topPadding,
                                                  tip.width, tip.height);
        verify(tipRect.y >= labelRect.y + labelRect.height, "tip " + tipRect + " label " + labelRect);
        verify(!tip.above);

        mouseMove(shell, 500, 400);
        tryVerify(() => !tip.visible, 3000);

        // With room above, the tip goes above.
        const target = createTemporaryObject(tipTargetComponent, testCase);
        const midTip = findChild(target, "midTip");
        midTip.open();
        tryVerify(() => midTip.opened);
        verify(midTip.above);
        const targetRect = target.mapToItem(null, 0, 0, target.width, target.height);
        const midRect = midTip.contentItem.mapToItem(null, -midTip.leftPadding, -midTip.topPadding,
                                                     midTip.width, midTip.height);
        verify(midRect.y + midRect.height <= targetRect.y, "tip " + midRect + " item " + targetRect);
        midTip.close();
    }

    Component {
        id: tipTargetComponent
        Rectangle {
            x: 400
            y: 300
            width: 60
            height: 24
            HoverTip {
                objectName: "midTip"
                text: "Подсказка"
            }
        }
    }
}
