import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The preferences page driven like a user over the application database of a first start. The
// cases run in name order and share one container: the first sees nothing stored.
Item {
    id: root
    width: 800
    height: 2600

    Component {
        id: pageComponent
        AppSettingsPage {
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "AppSettingsPage"
        when: windowShown

        readonly property var accentKeys: ["teal", "green", "blue", "indigo", "purple", "pink",
                                           "orange"]

        function page() {
            const created = createTemporaryObject(pageComponent, root);
            verify(created !== null);
            // Laid out before anything is tapped.
            tryVerify(() => findChild(created, "pageColumn").height > 0
                      && !isPolishScheduled(findChild(created, "pageColumn")));
            waitForRendering(created);
            return created;
        }

        function item(from, name) {
            let found = null;
            tryVerify(() => (found = findChild(from, name)) !== null, 5000, "no item " + name);
            return found;
        }

        function tap(target) {
            tryVerify(() => target.visible && target.width > 0 && !isPolishScheduled(target.parent));
            mouseClick(target);
        }

        function switchOf(page, name) {
            return item(page, name + ":switch");
        }

        // The radius field shown now (the one before a change of the radius may linger).
        function radiusField(page) {
            const repeater = item(page, "areaRadiusRepeater");
            tryVerify(() => repeater.count === 1 && repeater.itemAt(0) !== null);
            return repeater.itemAt(0);
        }

        // The radius field comes to show `text`.
        function radiusShows(page, text) {
            tryVerify(() => radiusField(page).text === text, 5000,
                      "the radius field shows " + radiusField(page).text + ", not " + text);
        }

        // Types `text` into the radius field and presses Enter.
        function submitRadius(page, text) {
            const field = radiusField(page);
            field.forceActiveFocus();
            field.selectAll();
            if (text.length === 0)
                keyClick(Qt.Key_Delete);
            for (const c of text)
                keyClick(c);
            compare(field.text, text);
            keyClick(Qt.Key_Return);
        }

        function test_1_firstStartShowsTheDefaults() {
            const prefs = page();
            tryVerify(() => item(prefs, "theme:system").selected);
            for (const theme of ["light", "dark", "black"])
                verify(!item(prefs, "theme:" + theme).selected, theme);
            compare(item(prefs, "theme:dark").Accessible.name, "Тёмная");
            for (const key of accentKeys) {
                compare(item(prefs, "accent:" + key).selected, key === "teal", key);
                compare(item(prefs, "mention:" + key).selected, key === "green", key);
            }
            verify(!item(prefs, "mention:off").selected);
            compare(item(prefs, "accent:pink").title, "Розовый");
            compare(item(prefs, "accent:pink").Accessible.name, "Розовый");
            compare(item(prefs, "mention:off").title, "Без подсветки");
            compare(item(prefs, "accent:teal").width, 36);

            for (const name of ["notify:direct", "notify:reply", "notify:reaction",
                                "notify:mention", "notify:traceroute", "showImages"])
                verify(switchOf(prefs, name).checked, name);
            for (const name of ["showIgnored", "mapRotate", "areaEnabled", "positionShare"])
                verify(!switchOf(prefs, name).checked, name);
            compare(item(prefs, "notify:mention").subtitle,
                    "Короткое имя своей ноды в тексте канала");
            compare(item(prefs, "notify:traceroute").subtitle, "Пришёл ответ на трассировку");
            compare(radiusField(prefs).text, "100");
            compare(item(prefs, "areaCentre").subtitle, "не задан — фильтр не работает");
            verify(!item(prefs, "intervalChips").visible);
            verify(!item(prefs, "shareStatus").visible);

            const images = item(prefs, "showImages").subtitle;
            verify(/^Превью ссылок (\S+( и \S+)? )?прямо в ленте$/.test(images), images);

            // Nothing was written by showing the page.
            for (const key of ["app.theme", "app.accent", "app.mentionColor", "notify.direct",
                               "nodes.area.radiusKm", "position.intervalMin"])
                compare(Rig.setting(key), "(none)", key);
        }

        function test_2_eachControlWritesItsKey() {
            const prefs = page();
            tap(item(prefs, "theme:black"));
            tryCompare(item(prefs, "theme:black"), "selected", true);
            compare(Rig.setting("app.theme"), "black");
            verify(!item(prefs, "theme:system").selected);

            tap(item(prefs, "accent:pink"));
            tryCompare(item(prefs, "accent:pink"), "selected", true);
            compare(Rig.setting("app.accent"), "pink");
            verify(!item(prefs, "accent:teal").selected);

            tap(item(prefs, "mention:off"));
            tryCompare(item(prefs, "mention:off"), "selected", true);
            compare(Rig.setting("app.mentionColor"), "off");
            for (const key of accentKeys)
                verify(!item(prefs, "mention:" + key).selected, key);

            tap(switchOf(prefs, "showIgnored"));
            tryCompare(switchOf(prefs, "showIgnored"), "checked", true);
            compare(Rig.setting("messages.showIgnored"), "true");
            tap(switchOf(prefs, "mapRotate"));
            tryCompare(switchOf(prefs, "mapRotate"), "checked", true);
            compare(Rig.setting("map.rotate"), "true");
            tap(switchOf(prefs, "showImages"));
            tryCompare(switchOf(prefs, "showImages"), "checked", false);
            compare(Rig.setting("chat.showImages"), "false");

            // Sharing shows the interval chips (15 until one is stored) and the status row.
            tap(switchOf(prefs, "positionShare"));
            tryCompare(item(prefs, "intervalChips"), "visible", true);
            compare(Rig.setting("position.share"), "true");
            verify(item(prefs, "shareStatus").visible);
            compare(item(prefs, "interval:5").label, "5 мин");
            verify(item(prefs, "interval:15").selected);
            tap(item(prefs, "interval:60"));
            tryCompare(item(prefs, "interval:60"), "selected", true);
            compare(Rig.setting("position.intervalMin"), "60");
            verify(!item(prefs, "interval:15").selected);

            // The stored theme keeps its look on a new page.
            const again = page();
            tryVerify(() => item(again, "theme:black").selected);
            verify(item(again, "accent:pink").selected);
            verify(item(again, "mention:off").selected);
        }

        function test_3_permissionIsAskedAtEachSwitchOnOnly() {
            const prefs = page();
            for (const name of ["direct", "reply", "reaction", "mention", "traceroute"]) {
                const control = switchOf(prefs, "notify:" + name);
                tryCompare(control, "checked", true);
                const asked = Rig.permissionRequests();
                tap(control);
                tryCompare(control, "checked", false);
                compare(Rig.setting("notify." + name), "false", name);
                wait(50);
                compare(Rig.permissionRequests(), asked, name + " off");

                tap(control);
                tryCompare(control, "checked", true);
                compare(Rig.setting("notify." + name), "true", name);
                tryVerify(() => Rig.permissionRequests() === asked + 1, 2000, name + " on");
            }
        }

        function test_4_theRadiusField_data() {
            return [
                { tag: "leading zeros", typed: "007", stored: "7" },
                { tag: "zero", typed: "0", stored: "55" },
                { tag: "empty", typed: "", stored: "55" },
                { tag: "beyond 64 bits", typed: "99999999999999999999999", stored: "55" },
                { tag: "largest", typed: "18446744073709551615", stored: "18446744073709551615" },
            ];
        }
        function test_4_theRadiusField(data) {
            Rig.setSetting("nodes.area.radiusKm", "55");
            const prefs = page();
            radiusShows(prefs, "55");
            submitRadius(prefs, data.typed);
            if (data.stored !== "55")
                tryVerify(() => Rig.setting("nodes.area.radiusKm") === data.stored, 3000);
            else
                wait(100);
            compare(Rig.setting("nodes.area.radiusKm"), data.stored);
        }

        function test_5_theStoredRadiusIsShownRounded_data() {
            return [
                { tag: "12.6", stored: "12.6", shown: "13" },
                { tag: "12.5", stored: "12.5", shown: "13" },
                { tag: "NaN", stored: "NaN", shown: "100" },
                { tag: "negative", stored: "-5", shown: "100" },
                { tag: "text", stored: "abc", shown: "100" },
            ];
        }
        function test_5_theStoredRadiusIsShownRounded(data) {
            const prefs = page();
            Rig.setSetting("nodes.area.radiusKm", "42");
            radiusShows(prefs, "42");
            // A change made elsewhere replaces what is typed.
            radiusField(prefs).text = "9";
            Rig.setSetting("nodes.area.radiusKm", data.stored);
            radiusShows(prefs, data.shown);
        }

        function test_6_theTileCache() {
            // Empty: nothing to clear.
            let prefs = page();
            const tile = item(prefs, "tileCache");
            tryCompare(tile, "subtitle",
                       "Просмотренные тайлы, работают без сети. Занято 0 КБ из 300,0 МБ.", 5000);
            verify(!item(prefs, "tileCacheClear").enabled);

            Rig.addCacheFile("a.png", 1048576);
            prefs = page();
            tryCompare(item(prefs, "tileCache"), "subtitle",
                       "Просмотренные тайлы, работают без сети. Занято 1,0 МБ из 300,0 МБ.", 5000);
            verify(item(prefs, "tileCacheClear").enabled);

            tap(item(prefs, "tileCacheClear"));
            tryCompare(item(prefs, "tileCache"), "subtitle",
                       "Просмотренные тайлы, работают без сети. Занято 0 КБ из 300,0 МБ.", 5000);
            compare(Rig.cacheFiles(), 0);
            verify(!item(prefs, "tileCacheClear").enabled);

            Rig.addCacheFile("b.png", 1048575);
            prefs = page();
            tryCompare(item(prefs, "tileCache"), "subtitle",
                       "Просмотренные тайлы, работают без сети. Занято 1024 КБ из 300,0 МБ.", 5000);
        }

        function test_7_theShareStatus() {
            Rig.setSetting("position.share", "true");
            Rig.share("none");
            const prefs = page();
            const status = item(prefs, "shareStatus");
            tryCompare(status, "visible", true);
            compare(status.title, "Состояние");
            tryCompare(status, "subtitle", "Ждём подключения к ноде");

            Rig.share("refused");
            tryCompare(status, "subtitle",
                       "Нет доступа к геолокации — разрешите в настройках системы", 5000);

            Rig.share("granted");
            tryCompare(status, "subtitle", "Передано только что", 5000);

            Rig.share("none");
            tryCompare(status, "subtitle", "Ждём подключения к ноде");
        }

        function test_8_theOwnShortNameIsPlainText() {
            const prefs = page();
            Rig.setOwnShortName("<b>AB</b>");
            tryCompare(item(prefs, "notify:mention"), "subtitle", "«<b>AB</b>» в тексте канала");
            const shown = findChild(item(prefs, "notify:mention"), "tileSubtitle");
            if (shown)
                compare(shown.textFormat, Text.PlainText);
            Rig.setOwnShortName("");
            tryCompare(item(prefs, "notify:mention"), "subtitle",
                       "Короткое имя своей ноды в тексте канала");
        }

        function test_9_theCentreRow() {
            const prefs = page();
            Rig.setSetting("nodes.area.center", "91, 0");
            wait(100);
            compare(item(prefs, "areaCentre").subtitle, "не задан — фильтр не работает");
            Rig.setSetting("nodes.area.center", "55.75, 37.6");
            tryCompare(item(prefs, "areaCentre"), "subtitle", "55.75000, 37.60000");
            Rig.setSetting("nodes.area.center", "garbage");
            tryCompare(item(prefs, "areaCentre"), "subtitle", "не задан — фильтр не работает");
        }
    }
}
