import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The settings home driven like a user: typing into the search field, tapping results and rows,
// the mirror row's text, the about card's check, the hardware ids dialog before and after the
// radio connects, and the release notes sheet. The cases share one container; the radio is
// connected by the last case that needs it.
Item {
    id: root
    width: 900
    height: 1200

    AppRouter {
        id: testRouter
    }

    Component {
        id: pageComponent
        SettingsPage {
            router: testRouter
            width: root.width
            height: root.height
        }
    }

    Component {
        id: bannerModelComponent
        UpdateBannerModel { }
    }

    Component {
        id: sheetComponent
        ReleaseNotesSheet { }
    }

    Component {
        id: spyComponent
        SignalSpy { }
    }

    TestCase {
        id: testCase
        name: "SettingsHome"
        when: windowShown

        function init() {
            testRouter.go("/settings");
            Rig.clearToasts();
        }

        function page() {
            const created = createTemporaryObject(pageComponent, root);
            verify(created !== null);
            waitForRendering(created);
            return created;
        }

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        // Scrolls the home so that `target` is on screen, then clicks it.
        function click(from, target) {
            const flick = findChild(from, "settingsHome");
            if (flick && flick.visible) {
                const y = target.mapToItem(flick.contentItem, 0, 0).y;
                flick.contentY = Math.max(0, Math.min(y - 80, flick.contentHeight - flick.height));
            }
            tryVerify(() => !isPolishScheduled(target));
            wait(0);
            mouseClick(target);
        }

        function typeText(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i]);
        }

        function search(from) {
            const field = item(from, "settingsSearch");
            mouseClick(field);
            verify(field.activeFocus);
            return field;
        }

        function test_typingShowsResultsAtOnce() {
            const created = page();
            const home = item(created, "settingsHome");
            const results = item(created, "settingsResults");
            verify(home.visible);
            verify(!item(created, "settingsSearchClear").visible);
            compare(item(created, "settingsSearch").placeholderText, "Поиск по настройкам");

            search(created);
            keyClick("l");
            // No delay: the first key already shows results.
            verify(!home.visible);
            verify(item(created, "settingsResultsCard").visible);
            verify(results.count > 0);
            typeText("ora");
            compare(created.model.query, "lora");
            verify(item(created, "settingsSearchClear").visible);
            tryVerify(() => findChild(results, "settingsResult:0") !== null);
            const first = findChild(results, "settingsResult:0");
            compare(first.title, "LoRa");
            compare(first.subtitle, "");
            const second = findChild(results, "settingsResult:1");
            verify(second.subtitle.length > 0);

            mouseClick(first);
            compare(testRouter.location, "/settings/lora");
        }

        function test_spacesKeepTheHome() {
            const created = page();
            search(created);
            typeText("   ");
            verify(item(created, "settingsHome").visible);
            verify(!item(created, "settingsSearchClear").visible);
            verify(!item(created, "settingsResultsCard").visible);
            verify(!item(created, "settingsNothingFound").visible);

            keyClick("x");
            verify(item(created, "settingsSearchClear").visible);
            mouseClick(item(created, "settingsSearchClear"));
            compare(item(created, "settingsSearch").text, "");
            verify(item(created, "settingsHome").visible);
        }

        function test_hostileQueries_data() {
            return [
                { tag: "pattern", text: "(.*[" },
                { tag: "escape", text: "\\s" },
                { tag: "emoji only", text: "😀🎉" },
                { tag: "markup", text: "<b>LoRa</b>" },
                { tag: "10 KB", text: "я".repeat(10240) },
            ];
        }

        function test_hostileQueries(data) {
            const created = page();
            item(created, "settingsSearch").text = data.text;
            verify(created.model.searching);
            verify(item(created, "settingsNothingFound").visible);
            compare(item(created, "settingsNothingFound").text, "Ничего не найдено");
            verify(!item(created, "settingsResultsCard").visible);
        }

        function test_rows_data() {
            const rows = [
                "/settings/app", "/settings/data", "/settings/message-filter", "/settings/mirror",
                "/settings/lora", "/settings/channels", "/settings/security", "/settings/user",
                "/settings/bluetooth", "/settings/device", "/settings/position",
                "/settings/power", "/settings/network", "/settings/display", "/settings/mqtt",
                "/settings/serial", "/settings/external-notification", "/settings/store-forward",
                "/settings/range-test", "/settings/telemetry", "/settings/canned-messages",
                "/settings/audio", "/settings/remote-hardware", "/settings/neighbor-info",
                "/settings/ambient-lighting", "/settings/detection-sensor",
                "/settings/pax-counter", "/settings/tak", "/settings/traffic-management",
                "/settings/admin", "/settings/backup", "/settings/report",
            ];
            return rows.map(location => ({ tag: location, location: location }));
        }

        function test_rows(data) {
            const created = page();
            const row = item(created, "settingsRow:" + data.location);
            verify(row.tappable);
            click(created, row);
            compare(testRouter.location, data.location);
        }

        function test_cardsAndTheirTitles() {
            const created = page();
            const titles = [];
            const cards = created.model.cards;
            compare(cards.length, 6);
            let rows = 0;
            for (const card of cards) {
                titles.push(card.title);
                rows += card.rows.length;
            }
            compare(rows, 33);
            compare(titles, ["", "Настройка радио", "Конфигурация устройства",
                             "Конфигурация модуля", "Обслуживание", "Поддержка"]);
            compare(item(created, "settingsRow:/settings/report").subtitle,
                    "Журнал и сведения о приложении и ноде");
            // The about card comes last.
            const about = item(created, "aboutSection");
            const support = item(created, "settingsRow:hardwareIds");
            verify(about.mapToItem(null, 0, 0).y > support.mapToItem(null, 0, 0).y);
        }

        function test_mirrorTrailingText_data() {
            return [
                { tag: "off", enabled: false, address: "https://mirror.example.org", text: "выкл." },
                { tag: "on", enabled: true, address: Rig.closedMirror() + "/p", text: "127.0.0.1" },
                { tag: "does not normalise", enabled: true, address: "ftp://mirror.example.org", text: "" },
                { tag: "markup", enabled: true, address: "<b>mirror</b>", text: "" },
            ];
        }

        function test_mirrorTrailingText(data) {
            const created = page();
            const row = item(created, "settingsRow:/settings/mirror");
            Rig.setMirror(data.enabled, data.address);
            const trailing = item(row, "mirrorTrailing");
            tryCompare(trailing, "text", data.text);
            compare(trailing.textFormat, Text.PlainText);
            verify(!item(row, "tileChevron").visible);
            verify(item(created, "settingsRow:/settings/lora").showsChevron);
        }

        function test_aboutCheck() {
            const created = page();
            compare(item(created, "aboutVersionText").text, "0.1.0");
            const check = item(created, "aboutCheck");
            Rig.holdReleases(true);
            click(created, check);
            verify(item(created, "aboutChecking").visible);
            verify(!check.tappable);
            verify(!check.showsChevron);
            // A second tap while checking does nothing.
            mouseClick(check);
            tryVerify(() => Rig.newestToast() === "Установлена последняя версия", 15000);
            verify(!item(created, "aboutChecking").visible);
            verify(check.tappable);
            verify(check.showsChevron);
            Rig.holdReleases(false);
        }

        function test_autoCheckSwitch() {
            const created = page();
            const toggle = item(created, "aboutAutoCheckSwitch");
            verify(toggle.checked);
            click(created, toggle);
            tryVerify(() => !item(created, "aboutSection").model.autoCheck);
            verify(!toggle.checked);
            mouseClick(toggle);
            tryVerify(() => item(created, "aboutSection").model.autoCheck);
            verify(toggle.checked);
        }

        // A manual check that finds the release the banner already shows reads it again; the
        // banner keeps its place meanwhile, so no row moves under the pointer.
        function test_updateBannerKeepsItsPlace() {
            Rig.announce("9.0.0");
            const created = page();
            const banner = item(created, "updateBanner");
            const check = item(created, "aboutCheck");
            click(created, check);
            tryVerify(() => Rig.newestToast().startsWith("Доступна версия 9.0.0"), 15000);
            tryVerify(() => banner.visible && !Rig.releaseLoading(), 15000);
            compare(item(banner, "bannerTitle").text, "Вышла версия 9.0.0");
            tryVerify(() => check.tappable, 15000);
            // The banner that just came settles first: its layout gives the summary its width
            // in a later frame.
            const content = item(banner, "bannerContent");
            waitForRendering(created);
            tryVerify(() => !isPolishScheduled(content) && !isPolishScheduled(created));
            waitForRendering(created);

            const row = item(created, "settingsRow:/settings/app");
            let card = row;
            while (card.parent !== banner.parent)
                card = card.parent;
            // Within the home's column: scrolling does not move it.
            const rowY = row.mapToItem(banner.parent, 0, 0).y;
            const bannerHeight = banner.height;
            const shown = createTemporaryObject(spyComponent, testCase,
                                                { target: banner, signalName: "visibleChanged" });
            const resized = createTemporaryObject(spyComponent, testCase,
                                                  { target: banner, signalName: "heightChanged" });
            const moved = createTemporaryObject(spyComponent, testCase,
                                                { target: card, signalName: "yChanged" });
            const requests = Rig.releaseRequests();

            Rig.clearToasts();
            Rig.holdReleases(true);
            click(created, check);
            verify(item(created, "aboutChecking").visible);
            tryVerify(() => Rig.newestToast().startsWith("Доступна версия 9.0.0"), 15000);
            // The check itself and the banner's own read after it.
            tryVerify(() => Rig.releaseRequests() === requests + 2, 15000);
            tryVerify(() => !Rig.releaseLoading() && check.tappable, 15000);
            waitForRendering(created);

            compare(shown.count, 0);
            compare(resized.count, 0);
            compare(moved.count, 0);
            verify(banner.visible);
            compare(banner.height, bannerHeight);
            compare(row.mapToItem(banner.parent, 0, 0).y, rowY);
            compare(item(banner, "bannerTitle").text, "Вышла версия 9.0.0");

            Rig.holdReleases(false);
            Rig.announce("0.1.0");
        }

        function test_zHardwareIds() {
            const created = page();
            Rig.setClipboardText("before");
            click(created, item(created, "settingsRow:hardwareIds"));
            const dialog = item(created, "hardwareIdsDialog");
            tryVerify(() => dialog.opened);
            compare(dialog.header.text, "Аппаратные id ноды");
            verify(item(dialog.contentItem, "hardwareIdsEmpty").visible);
            verify(!item(dialog.footer, "hardwareIdsCopy").visible);
            verify(item(dialog.footer, "hardwareIdsClose").visible);

            // The radio connects while the dialog is open.
            Rig.connectRadio();
            tryVerify(() => Rig.radioReady(), 15000);
            tryVerify(() => item(dialog.footer, "hardwareIdsCopy").visible);
            verify(!item(dialog.contentItem, "hardwareIdsEmpty").visible);
            tryVerify(() => findChild(dialog.contentItem, "hardwareIdsRow:9") !== null);
            const value = item(item(dialog.contentItem, "hardwareIdsRow:1"), "hardwareIdsValue");
            compare(value.text, "!1234abcd");
            verify(value.readOnly);
            verify(value.selectByMouse);

            mouseClick(item(dialog.footer, "hardwareIdsCopy"));
            verify(Rig.clipboardText().indexOf("Node id: !1234abcd") >= 0);
            compare(Rig.newestToast(), "Скопировано");
            mouseClick(item(dialog.footer, "hardwareIdsClose"));
            tryVerify(() => !dialog.visible);
        }

        function test_releaseNotesSheet() {
            const model = createTemporaryObject(bannerModelComponent, root);
            model.showRelease("2.0.0", "javascript:alert(1)", "## <b>Новое</b>\n- <i>быстрее</i>\nТекст");
            const sheet = createTemporaryObject(sheetComponent, root, { model: model });
            sheet.open();
            tryVerify(() => sheet.opened);
            tryCompare(sheet, "dragOffset", 0);
            compare(sheet.height, Math.round(root.height * 0.6));
            const title = item(sheet.contentItem, "releaseNotesTitle");
            compare(title.text, "Версия 2.0.0");
            compare(title.textFormat, Text.PlainText);
            verify(!item(sheet.contentItem, "releaseNotesDownload").enabled);

            // Up by the handle, no further than 90 %.
            const low = Math.round(root.height * 0.6);
            const high = Math.round(root.height * 0.9);
            const strip = item(sheet.contentItem, "sheetStrip");
            mouseDrag(strip, strip.width / 2, strip.height / 2, 0, -200);
            tryVerify(() => sheet.height > low + 100 && sheet.height < high);
            mouseDrag(strip, strip.width / 2, strip.height / 2, 0, -600);
            tryCompare(sheet, "height", high);
            verify(sheet.opened);
            compare(sheet.y, root.height - high);
            // Back down it shrinks, and a long drag down still closes it.
            mouseDrag(strip, strip.width / 2, strip.height / 2, 0, 250);
            tryVerify(() => sheet.height < high - 150);
            verify(sheet.opened);
            mouseDrag(strip, strip.width / 2, strip.height / 2, 0, 500);
            tryVerify(() => !sheet.visible);
            compare(Rig.linksOpened(), 0);
        }
    }
}
