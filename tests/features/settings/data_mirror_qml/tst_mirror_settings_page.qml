import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The mirror page driven like a user against a loopback stand-in of the mirror's API (answers
// scripted per case, time on the virtual clock) and a feed server that closes every feed. The
// cases run in name order and share one container.
Item {
    id: root
    width: 800
    height: 900

    Component {
        id: pageComponent
        MirrorSettingsPage {
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "MirrorSettingsPage"
        when: windowShown

        function page() {
            const created = createTemporaryObject(pageComponent, root);
            verify(created !== null);
            return created;
        }

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        function tap(target) {
            tryVerify(() => target.visible && target.width > 0 && !isPolishScheduled(target.parent));
            mouseClick(target);
        }

        // Replaces the field's text as typing would.
        function type(mirror, text) {
            const field = item(mirror, "mirrorAddress");
            field.forceActiveFocus();
            field.text = text;
            field.textEdited();
        }

        function subtitle(mirror) {
            return item(item(mirror, "mirrorSwitchRow"), "tileSubtitle").text;
        }

        function test_1_firstVisitAndAddressesThatGiveNothing() {
            const mirror = page();
            wait(200);
            compare(item(mirror, "mirrorAddress").text, "");
            verify(!item(mirror, "mirrorSwitch").checked);
            compare(subtitle(mirror), "Выключено");
            compare(item(mirror, "mirrorCheck").text, "Проверить и включить");
            verify(!item(mirror, "mirrorCheck").enabled);
            verify(!item(mirror, "mirrorUsed").visible);
            verify(!item(mirror, "mirrorHidden").visible);

            for (const bad of ["ftp://x", "http://", "адрес ".repeat(1700)]) {
                type(mirror, bad);
                compare(item(mirror, "mirrorAddressError").text, "Неверный адрес", bad.slice(0, 20));
                verify(!item(mirror, "mirrorUsed").visible);
                verify(!item(mirror, "mirrorCheck").enabled);
                // Enter and the switch check it: the result line says so, nothing is stored.
                keyClick(Qt.Key_Return);
                compare(item(mirror, "mirrorResult").text, "Неверный адрес");
                tap(item(mirror, "mirrorSwitch"));
                compare(item(mirror, "mirrorResult").text, "Неверный адрес");
                verify(!item(mirror, "mirrorSwitch").checked);
            }
            wait(200);
            compare(Rig.apiRequests(), 0);
            compare(Rig.setting("mirror.address"), "(none)");
            compare(Rig.setting("mirror.enabled"), "(none)");
        }

        function test_2_aCheckedAddressIsStoredTrimmed() {
            const mirror = page();
            Rig.answerNodes("nodes:2");
            type(mirror, "  " + Rig.apiBase() + "  ");
            compare(item(mirror, "mirrorUsed").text, "Будет использован: " + Rig.apiBase());
            compare(item(mirror, "mirrorAddressError").text, "");
            verify(item(mirror, "mirrorCheck").enabled);

            tap(item(mirror, "mirrorCheck"));
            tryCompare(item(mirror, "mirrorResult"), "text", "Зеркало отвечает, нод: 2", 10000);
            compare(item(mirror, "mirrorResult").color, "#34a853");
            compare(Rig.setting("mirror.address"), Rig.apiBase());
            compare(Rig.setting("mirror.enabled"), "true");
            tryVerify(() => item(mirror, "mirrorSwitch").checked, 5000);
            verify(!item(mirror, "mirrorChecking").visible);

            // On, and the address as stored: nothing to check.
            type(mirror, Rig.apiBase());
            compare(item(mirror, "mirrorResult").text, "");
            compare(item(mirror, "mirrorCheck").text, "Проверить и включить");
            verify(!item(mirror, "mirrorCheck").enabled);
            type(mirror, Rig.apiBase() + "/other");
            compare(item(mirror, "mirrorCheck").text, "Проверить и применить");
            verify(item(mirror, "mirrorCheck").enabled);

            // Off: the address stays.
            tap(item(mirror, "mirrorSwitch"));
            tryVerify(() => Rig.setting("mirror.enabled") === "false", 5000);
            compare(Rig.setting("mirror.address"), Rig.apiBase());
            tryCompare(item(item(mirror, "mirrorSwitchRow"), "tileSubtitle"), "text", "Выключено", 5000);
        }

        function test_3_failedChecksStoreNothing() {
            Rig.setSetting("mirror.address", "http://old.example");
            Rig.setSetting("mirror.enabled", "false");
            // The field is seeded once, from the stored address the page finds.
            tryVerify(() => Rig.configuredAddress() === "http://old.example", 5000);
            const mirror = page();
            compare(item(mirror, "mirrorAddress").text, "http://old.example");
            const cases = [
                { how: "status:500", result: "Не удалось: сервер ответил 500 на /api/nodes" },
                { how: "html", result: "Не удалось: ответ не похож на API зеркала (не JSON)" },
                { how: "badtype", result: null },
                { how: "silent", result: "Не удалось: сервер не ответил за 20 с" },
            ];
            for (const c of cases) {
                Rig.answerNodes(c.how);
                type(mirror, Rig.apiBase());
                const asked = Rig.apiRequests();
                keyClick(Qt.Key_Return);
                verify(item(mirror, "mirrorChecking").visible, c.how);
                verify(!item(mirror, "mirrorSwitch").enabled, c.how);
                verify(!item(mirror, "mirrorCheck").enabled, c.how);
                tryVerify(() => Rig.apiRequests() === asked + 1, 10000, c.how);
                if (c.how === "silent") {
                    // Enter again while the check runs starts nothing.
                    keyClick(Qt.Key_Return);
                    wait(200);
                    compare(Rig.apiRequests(), asked + 1);
                    Rig.advance(20000);
                }
                tryVerify(() => !item(mirror, "mirrorChecking").visible, 10000, c.how);
                const result = item(mirror, "mirrorResult");
                if (c.result === null)
                    verify(result.text.startsWith("Не удалось: "), result.text);
                else
                    compare(result.text, c.result);
                compare(result.color, Theme.colors.error);
                compare(Rig.setting("mirror.address"), "http://old.example", c.how);
                compare(Rig.setting("mirror.enabled"), "false", c.how);
                verify(item(mirror, "mirrorSwitch").enabled);
            }
        }

        function test_4_aClosingFeedCountsDownAndOffersAReconnect() {
            Rig.setSetting("mirror.address", Rig.closingFeedBase());
            Rig.setSetting("mirror.enabled", "true");
            const mirror = page();
            tryVerify(() => /^Нет связи, повтор через \d+ с$/.test(subtitle(mirror)), 10000,
                      subtitle(mirror));
            verify(item(mirror, "mirrorReconnect").visible);
            tap(item(mirror, "mirrorReconnect"));
            tryVerify(() => /^Нет связи, повтор через \d+ с$/.test(subtitle(mirror)), 10000,
                      subtitle(mirror));
            Rig.setSetting("mirror.enabled", "false");
            tryCompare(item(item(mirror, "mirrorSwitchRow"), "tileSubtitle"), "text", "Выключено", 5000);
            verify(!item(mirror, "mirrorReconnect").visible);
        }

        function test_5_hiddenChannelsComeBack() {
            Rig.hideChannel("b");
            Rig.hideChannel("<b>a</b>");
            const mirror = page();
            tryVerify(() => findChild(mirror, "mirrorHidden:b") !== null, 5000);
            const a = item(mirror, "mirrorHidden:<b>a</b>");
            const b = item(mirror, "mirrorHidden:b");
            verify(item(mirror, "mirrorHidden").visible);
            compare(item(a, "tileTitle").text, "<b>a</b>");
            compare(item(a, "tileTitle").textFormat, Text.PlainText);
            tryVerify(() => a.mapToItem(root, 0, 0).y < b.mapToItem(root, 0, 0).y);

            tap(item(a, "mirrorUnhide"));
            tryVerify(() => Rig.setting("chat.hiddenChannels") === "[\"b\"]", 5000,
                      Rig.setting("chat.hiddenChannels"));
            tryVerify(() => findChild(mirror, "mirrorHidden:<b>a</b>") === null, 5000);
            tap(item(b, "mirrorUnhide"));
            tryVerify(() => !item(mirror, "mirrorHidden").visible, 5000);
        }
    }
}
