import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The administration page against the fake radio: the node database reset's check box by role
// and what the radio is told, a reset the radio does not confirm, shutdown without the metadata's
// flag, the two factory resets and taps while a command runs.
Item {
    id: root
    width: 700
    height: 900

    Component {
        id: pageComponent
        AdministrationPage {
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "AdministrationPage"
        when: windowShown

        function initTestCase() {
            Rig.connectRadio();
            tryVerify(() => Rig.radioReady(), 15000, "the radio did not get ready");
        }

        function init() {
            Rig.connectRadio();
            tryVerify(() => Rig.radioReady(), 15000, "the radio did not get ready");
            Rig.answerPackets("ack");
            Rig.clearToasts();
            Rig.forgetSent();
        }

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        function opened(from, name) {
            let found = null;
            tryVerify(() => (found = findChild(from, name)) !== null && found.opened, 5000,
                      "dialog " + name + " did not open");
            return found;
        }

        // Waits until the popup has gone with its exit transition, so that taps reach the page.
        function gone(popup) {
            tryVerify(() => !popup.visible, 5000);
        }

        function sentIs(list) {
            tryVerify(() => JSON.stringify(Rig.adminSent()) === JSON.stringify(list), 5000,
                      "sent " + JSON.stringify(Rig.adminSent()));
        }

        function toastIs(text) {
            for (let i = 0; i < 100 && Rig.toast() !== text; ++i)
                wait(50);
            compare(Rig.toast(), text);
        }

        // A page whose rows react, with the own node's role as given.
        function readyPage(role) {
            Rig.setOwnRole(role);
            const page = createTemporaryObject(pageComponent, root);
            verify(page !== null);
            tryCompare(page.model, "role", role, 5000);
            tryVerify(() => page.model.enabled, 5000);
            // Taps land only once the card has laid its rows out.
            tryVerify(() => item(page, "adminFactoryReset").mapToItem(page, 0, 0).y
                            > item(page, "adminReboot").mapToItem(page, 0, 0).y + 100, 5000);
            waitForRendering(page);
            return page;
        }

        function test_1_aResetTheRadioDoesNotConfirmChangesNothing() {
            const page = readyPage(0);
            const before = Rig.nodeRows();
            compare(before.length, 4);
            Rig.answerPackets("queueOnly");
            mouseClick(item(page, "adminNodeDbReset"));
            mouseClick(item(opened(page, "nodeDbResetConfirm"), "confirmAction"));
            sentIs(["nodedb_reset=true"]);
            tryVerify(() => page.model.busy);
            verify(item(page, "adminBusy").visible);

            // A second tap while it runs opens nothing and sends nothing.
            mouseClick(item(page, "adminReboot"));
            mouseClick(item(page, "adminFactoryReset"));
            wait(100);
            verify(!findChild(page, "rebootConfirm").opened);
            verify(!findChild(page, "factoryResetChooser").opened);

            // No acknowledgement within the radio's time.
            tryVerify(() => { Rig.advance(20000); return Rig.toast() !== ""; }, 15000);
            compare(Rig.toast(), "Нода не подтвердила");
            verify(!page.model.busy);
            compare(Rig.adminSent(), ["nodedb_reset=true"]);
            compare(Rig.nodeRows(), before);
        }

        function test_2_routerKeepsFavouritesWhateverTheBoxSays() {
            const page = readyPage(2);
            Rig.markFavorite(0);
            mouseClick(item(page, "adminNodeDbReset"));
            const asked = opened(page, "nodeDbResetConfirm");
            compare(item(asked, "confirmTitle").text, "Вы уверены?");
            const box = item(asked, "keepFavoritesBox");
            compare(box.text, "Сохранить избранное?");
            verify(box.checked);
            verify(!box.enabled);
            const note = item(asked, "keepFavoritesNote");
            verify(note.visible);
            compare(note.text, "При этой роли прошивка всегда сохраняет избранное.");
            compare(item(asked, "confirmAction").text, "Сброс NodeDB");
            mouseClick(item(asked, "confirmAction"));
            sentIs(["nodedb_reset=true"]);
            toastIs("Команда отправлена");
            // The radio-only rows are gone; the own node and the favourite stay.
            const rows = Rig.nodeRows();
            compare(rows.length, 2, JSON.stringify(rows));
            verify(rows[1].endsWith(":1"), JSON.stringify(rows));
        }

        function test_3_aClientUntickedForgetsFavourites() {
            const page = readyPage(0);
            mouseClick(item(page, "adminNodeDbReset"));
            const asked = opened(page, "nodeDbResetConfirm");
            const box = item(asked, "keepFavoritesBox");
            verify(box.checked);
            verify(box.enabled);
            verify(!item(asked, "keepFavoritesNote").visible);
            mouseClick(box);
            verify(!box.checked);
            verify(!page.model.keepFavorites);
            mouseClick(item(asked, "confirmAction"));
            gone(asked);
            sentIs(["nodedb_reset=false"]);
            toastIs("Команда отправлена");
            // No favourite is spared.
            const rows = Rig.nodeRows();
            verify(rows.every((row, i) => i === 0 || row.endsWith(":0")), JSON.stringify(rows));

            // The next opening starts ticked again.
            mouseClick(item(page, "adminNodeDbReset"));
            verify(item(opened(page, "nodeDbResetConfirm"), "keepFavoritesBox").checked);
            mouseClick(item(findChild(page, "nodeDbResetConfirm"), "confirmCancel"));
        }

        function test_4_shutdownWithoutTheFlagIsOnlyAToast() {
            const page = readyPage(0);
            verify(!page.model.canShutdown);
            mouseClick(item(page, "adminShutdown"));
            toastIs("Выключение не поддерживается на этом устройстве");
            wait(100);
            verify(!findChild(page, "shutdownConfirm").opened);
            compare(Rig.adminSent(), []);
        }

        function test_5_rebootAskedAndSent() {
            const page = readyPage(0);
            mouseClick(item(page, "adminReboot"));
            let asked = opened(page, "rebootConfirm");
            compare(item(asked, "confirmTitle").text, "Вы уверены?");
            verify(!item(asked, "confirmText").visible);
            mouseClick(item(asked, "confirmCancel"));
            gone(asked);
            compare(Rig.adminSent(), []);

            mouseClick(item(page, "adminReboot"));
            asked = opened(page, "rebootConfirm");
            compare(item(asked, "confirmAction").text, "Перезагрузка");
            mouseClick(item(asked, "confirmAction"));
            sentIs(["reboot_seconds=5"]);
            toastIs("Команда отправлена");
        }

        function test_6_aRoutingErrorEndsBusyWithItsText() {
            const page = readyPage(0);
            Rig.answerPackets("routingError");
            mouseClick(item(page, "adminReboot"));
            mouseClick(item(opened(page, "rebootConfirm"), "confirmAction"));
            tryVerify(() => Rig.toast() !== "", 5000);
            verify(Rig.toast().length > 0);
            verify(Rig.toast() !== "Команда отправлена");
            tryVerify(() => !page.model.busy);
            verify(page.model.enabled);
        }

        function test_7_configResetKeepsTheSessionDeviceResetEndsIt() {
            const page = readyPage(0);
            mouseClick(item(page, "adminFactoryReset"));
            let asked = opened(page, "factoryResetChooser");
            compare(item(asked, "confirmTitle").text, "Сброс настроек");
            compare(item(asked, "confirmText").text,
                    "Сброс к заводским настройкам удалит данные устройства и приложения.");
            compare(item(asked, "confirmAction").text, "Удалить все настройки?");
            compare(item(asked, "confirmExtra").text,
                    "Удалить все настройки, ключи и BLE-соединения?");
            mouseClick(item(asked, "confirmAction"));
            gone(asked);
            sentIs(["factory_reset_config=5"]);
            toastIs("Команда отправлена");
            wait(200);
            verify(Rig.radioReady());

            Rig.clearToasts();
            Rig.forgetSent();
            mouseClick(item(page, "adminFactoryReset"));
            asked = opened(page, "factoryResetChooser");
            mouseClick(item(asked, "confirmExtra"));
            sentIs(["factory_reset_device=5"]);
            toastIs("Команда отправлена");
            tryVerify(() => Rig.sessionIdle(), 5000);
            // Without a session nothing reacts and the note asks to connect.
            tryVerify(() => !page.model.enabled);
            verify(item(page, "adminConnectNote").visible);
        }
    }
}
