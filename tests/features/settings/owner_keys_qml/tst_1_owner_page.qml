import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The owner editor driven like a user against the fake radio: the fields each firmware gives,
// names cut at their byte limit, a status-only save, a names save, an untouched form following
// the radio, and the panel of a missing own row. The cases run in name order and share one
// container and radio with the key cards' cases, which run after them.
Item {
    id: root
    width: 900
    height: 1400

    AppRouter {
        id: ownerRouter
    }

    Component {
        id: ownerPageComponent
        UserConfigPage {
            router: ownerRouter
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "UserConfigPage"
        when: windowShown

        function page() {
            const created = createTemporaryObject(ownerPageComponent, root);
            verify(created !== null);
            return created;
        }

        function formPage() {
            const created = page();
            tryVerify(() => created.model.showsForm, 10000, "no owner form");
            tryVerify(() => findChild(created, "field:longName") !== null);
            return created;
        }

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        function input(from, key) {
            return item(item(from, "field:" + key), "inputField");
        }

        function show(from, target) {
            const flick = findChild(from, "userScroller");
            if (flick && flick.visible) {
                const y = target.mapToItem(flick.contentItem, 0, 0).y;
                flick.contentY = Math.max(0, Math.min(y - 80, flick.contentHeight - flick.height));
            }
            tryVerify(() => !isPolishScheduled(target));
            wait(0);
        }

        function typeInto(from, target, text) {
            show(from, target);
            mouseClick(target);
            target.selectAll();
            keyClick(Qt.Key_Delete);
            Rig.typeText(target, text);
        }

        // Presses "Сохранить", answers yes and gives the question's text.
        function save(from) {
            const button = item(from, "saveButton");
            show(from, button);
            mouseClick(button);
            const asked = item(from, "saveConfirm");
            tryVerify(() => asked.opened);
            const body = item(asked, "confirmText").text;
            mouseClick(item(asked, "confirmAction"));
            tryVerify(() => !asked.visible);
            return body;
        }

        function message(from) {
            const panel = item(from, "userMessage");
            return panel.visible ? item(panel, "emptyText").text : "";
        }

        function useFirmware(firmware) {
            Rig.reportFirmware(firmware);
            tryVerify(() => Rig.seenFirmware() === firmware, 10000, "firmware " + firmware);
        }

        function test_a_beforeAnyRadio() {
            const owner = page();
            compare(item(owner, "pageTitle").text, "Настройки пользователя");
            tryCompare(owner.model, "messageText", "Подключитесь к своей ноде");
            compare(message(owner), "Подключитесь к своей ноде");
            verify(!item(owner, "userScroller").visible);

            Rig.connectRadio();
            tryVerify(() => Rig.radioReady(), 15000);
            tryVerify(() => owner.model.showsForm, 10000);
            compare(item(item(owner, "userNodeId"), "tileSubtitle").text, "!1234abcd");
            verify(item(item(owner, "userHardwareModel"), "tileSubtitle").text.length > 0);
            compare(item(owner, "pageTitle").text, "Настройки пользователя");
        }

        function test_b_fieldsByFirmware() {
            useFirmware("2.5.0");
            let owner = formPage();
            compare(item(item(owner, "field:longName"), "fieldHelp").text,
                    "Long Name can be up to 39 bytes long.");
            verify(findChild(owner, "field:statusMessage") === null);
            owner.destroy();

            useFirmware("2.8.0");
            owner = formPage();
            compare(item(item(owner, "field:longName"), "fieldHelp").text,
                    "Long Name can be up to 24 bytes long.");
            const longName = input(owner, "longName");
            typeInto(owner, longName, "Абвгдеёжзийкл");
            compare(owner.model.form.value("longName"), "Абвгдеёжзийк");
            tryCompare(longName, "text", "Абвгдеёжзийк");
            owner.destroy();

            useFirmware("2.7.20");
            owner = formPage();
            tryVerify(() => findChild(owner, "field:statusMessage") !== null);
            compare(item(item(owner, "field:statusMessage"), "inputLabel").text,
                    "Состояние сообщения");
            compare(input(owner, "statusMessage").text, "idle");
            owner.destroy();

            useFirmware("2.7.19");
            owner = formPage();
            verify(findChild(owner, "field:statusMessage") === null);
            owner.destroy();
            // Nothing was saved on the way.
            compare(Rig.adminSent(), []);
        }

        function test_c_statusOnlySave() {
            useFirmware("2.8.0");
            const owner = formPage();
            Rig.forgetSent();
            typeInto(owner, input(owner, "statusMessage"), "На связи");
            compare(save(owner), "Сохранить конфигурацию пользователя в Base?\n\n"
                    + "После сохранения значений нода перезагрузится.");
            tryVerify(() => !owner.model.form.dirty, 10000);
            compare(Rig.adminSent(), ["status:На связи"]);
            compare(Rig.cachedStatus(), "На связи");
            // The page stays, the save button goes, and the field keeps the new text.
            verify(owner.visible);
            verify(!item(owner, "saveButton").visible);
            // Later reports of the own row (heard times) rebuild the page: the text stays.
            wait(500);
            compare(input(owner, "statusMessage").text, "На связи");
            compare(owner.model.form.value("statusMessage"), "На связи");
        }

        function test_d_namesSave() {
            const owner = formPage();
            Rig.forgetSent();
            typeInto(owner, input(owner, "longName"), "<b>Новая</b>");
            typeInto(owner, input(owner, "shortName"), "НОВ");
            compare(save(owner), "Сохранить конфигурацию пользователя в Base?\n\n"
                    + "После сохранения значений нода перезагрузится.");
            tryVerify(() => !owner.model.form.dirty, 10000);
            compare(Rig.adminSent(), ["owner:<b>Новая</b>/НО/0"]);
            tryVerify(() => Rig.ownRow() === "<b>Новая</b>/НО", 5000);
            // Markup in a name is shown as it is.
            tryCompare(owner.model, "confirmText", "Сохранить конфигурацию пользователя в <b>Новая</b>?");
            compare(input(owner, "longName").text, "<b>Новая</b>");
        }

        function test_e_untouchedFormFollowsTheRadio() {
            const owner = formPage();
            Rig.reportOwnNames("Переименована", "ПР");
            tryCompare(input(owner, "longName"), "text", "Переименована", 10000);
            compare(input(owner, "shortName").text, "ПР");
            verify(!owner.model.form.dirty);

            typeInto(owner, input(owner, "shortName"), "МОЯ");
            Rig.reportOwnNames("Снова", "СН");
            tryVerify(() => Rig.ownRow() === "Снова/СН", 10000);
            wait(300);
            compare(input(owner, "longName").text, "Переименована");
            compare(input(owner, "shortName").text, "МО");
        }

        function test_f_ownRowMissing() {
            Rig.deleteOwnRow();
            const owner = page();
            tryVerify(() => message(owner) === "Своя нода !1234abcd ещё не загружена", 10000);
            verify(!item(owner, "userScroller").visible);
            compare(item(owner, "pageTitle").text, "Настройки пользователя");
        }
    }
}
