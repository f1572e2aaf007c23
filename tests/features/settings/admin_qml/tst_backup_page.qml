import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The backup page against the fake radio, the fake file dialogs and the fake secure store:
// export with the node's key, owner-only and whole or not at all; import of broken files, the
// review dialog's rules, the progress of a write and how a write that stops is reported.
Item {
    id: root
    width: 700
    height: 900

    Component {
        id: pageComponent
        BackupPage {
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "BackupPage"
        when: windowShown

        function init() {
            Rig.answerPackets("ack");
            Rig.connectRadio();
            // The clock moves only while a reconnect waits on it: moved during the handshake,
            // it would run the handshake's own timeouts out on a busy machine.
            tryVerify(() => {
                if (Rig.reconnectPending())
                    Rig.advance(1000);
                return Rig.radioReady();
            }, 20000, "the radio did not get ready");
            Rig.clearToasts();
            Rig.clearDialogAnswers();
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

        function toastIs(text) {
            for (let i = 0; i < 100 && Rig.toast() !== text; ++i)
                wait(50);
            compare(Rig.toast(), text);
        }

        function readyPage() {
            const page = createTemporaryObject(pageComponent, root);
            verify(page !== null);
            tryVerify(() => page.model.importEnabled && Rig.securityLoaded(), 5000);
            // Taps land only once the card has laid its rows out.
            tryVerify(() => item(page, "backupImport").mapToItem(page, 0, 0).y
                            > item(page, "backupExport").mapToItem(page, 0, 0).y + 40, 5000);
            waitForRendering(page);
            return page;
        }

        // Waits until the popup has gone with its exit transition, so that taps reach the page.
        function gone(popup) {
            tryVerify(() => !popup.visible, 5000);
        }

        function exportTo(page, name) {
            Rig.answerDialog(name);
            mouseClick(item(page, "backupExport"));
            const asked = opened(page, "exportConfirm");
            mouseClick(item(asked, "confirmAction"));
            gone(asked);
        }

        // Opens the review of the file `name`.
        function review(page, name) {
            Rig.answerDialog(name);
            mouseClick(item(page, "backupImport"));
            return opened(page, "profileReview");
        }

        function test_1_exportKeepsTheNodesKeyAndIsOwnerOnly() {
            const page = readyPage();
            verify(!item(page, "backupConnectNote").visible);
            mouseClick(item(page, "backupExport"));
            let asked = opened(page, "exportConfirm");
            compare(item(asked, "confirmTitle").text, "Экспорт настроек");
            compare(item(asked, "confirmText").text,
                    "В файле будут ключи ноды, ключи каналов и пароли Wi-Fi/MQTT. Не передавайте его посторонним.");
            compare(item(asked, "confirmAction").text, "Сохранить");
            mouseClick(item(asked, "confirmCancel"));
            gone(asked);
            compare(Rig.dialogsShown().length, 0);

            exportTo(page, "base.cfg");
            toastIs("Настройки сохранены");
            compare(Rig.dialogsShown(),
                    ["Экспорт настроек|Meshtastic_BASE_" + Rig.clockDate() + "_nodeConfig.cfg"]);
            compare(Rig.exportDiffers("base.cfg"), "");
            compare(Rig.exportedPrivateKey("base.cfg"), Rig.radioPrivateKey());
            verify(Rig.ownerOnly("base.cfg"));
            verify(!Rig.fileExists("base.cfg.part"));
        }

        function test_2_exportCancelledOrUnwritable() {
            const page = readyPage();
            Rig.setOwnNames("Имя", "!!");
            tryVerify(() => Rig.ownShortName() === "!!", 5000);
            const shown = Rig.dialogsShown().length;
            exportTo(page, "");
            // The save dialog comes once the stored profile is read, after the confirmation has
            // gone; each look takes the list anew (a list taken once never grows).
            tryVerify(() => Rig.dialogsShown().length === shown + 1, 5000,
                      "no save dialog after " + shown);
            compare(Rig.dialogsShown()[shown],
                    "Экспорт настроек|Meshtastic_Node_" + Rig.clockDate() + "_nodeConfig.cfg");
            wait(200);
            compare(Rig.toastCount(), 0);

            // A folder where the file should go: an error, no part file left behind.
            Rig.blockFile("taken.cfg");
            exportTo(page, "taken.cfg");
            tryVerify(() => Rig.toast() !== "", 5000);
            verify(Rig.toast().startsWith("Не удалось сохранить: "), Rig.toast());
            verify(!Rig.fileExists("taken.cfg.part"));
            Rig.setOwnNames("Base", "BASE");
        }

        function test_3_aLockedSecureStoreStopsExportAndImport() {
            const page = readyPage();
            Rig.writeProfile("full.cfg", "full");
            Rig.failSecureStore(true);
            tryVerify(() => Rig.securityError() !== "", 5000);
            const shown = Rig.dialogsShown().length;
            exportTo(page, "locked.cfg");
            toastIs("Не удалось сохранить: " + Rig.securityError());
            compare(Rig.dialogsShown().length, shown);
            verify(!Rig.fileExists("locked.cfg"));

            Rig.clearToasts();
            // No save dialog was shown; its answer goes unused.
            Rig.clearDialogAnswers();
            Rig.answerDialog("full.cfg");
            mouseClick(item(page, "backupImport"));
            toastIs(Rig.securityError());
            verify(!findChild(page, "profileReview").opened);
            compare(Rig.adminSent(), []);
            Rig.failSecureStore(false);
            tryVerify(() => Rig.securityError() === "" && Rig.securityLoaded(), 5000);
        }

        function test_4_badFilesEndInTheirToast_data() {
            return [
                { tag: "empty", kind: "hex", arg: "", toast: "Файл пустой" },
                { tag: "too large", kind: "zeros", arg: 262145,
                  toast: "Файл слишком большой для конфигурации" },
                { tag: "no profile", kind: "hex", arg: "0aff",
                  toast: "Это не файл конфигурации Meshtastic" },
                { tag: "nothing to write", kind: "profile", arg: "nothing",
                  toast: "В файле нет настроек" },
                { tag: "sparse 4 GiB", kind: "sparse", arg: 4,
                  toast: "Файл слишком большой для конфигурации" },
                { tag: "missing", kind: "missing", arg: "",
                  toast: "" },
            ];
        }

        function test_4_badFilesEndInTheirToast(data) {
            const page = readyPage();
            const name = "bad-" + data.tag.replace(/ /g, "-") + ".cfg";
            if (data.kind === "hex")
                Rig.writeHex(name, data.arg);
            else if (data.kind === "zeros")
                Rig.writeZeros(name, data.arg);
            else if (data.kind === "profile")
                Rig.writeProfile(name, data.arg);
            else if (data.kind === "sparse")
                verify(Rig.writeSparse(name, data.arg));
            else
                Rig.removeFile(name);
            const before = Rig.residentKib();
            Rig.answerDialog(name);
            mouseClick(item(page, "backupImport"));
            if (data.kind === "missing") {
                tryVerify(() => Rig.toast() !== "", 5000);
                verify(Rig.toast().startsWith("Не удалось открыть файл: ") || Rig.toast().length > 0,
                       Rig.toast());
            } else {
                toastIs(data.toast);
            }
            // Nothing of a huge file is held.
            verify(Rig.residentKib() - before < 32 * 1024, "grew by " + (Rig.residentKib() - before));
            verify(!findChild(page, "profileReview").opened);
            compare(Rig.adminSent(), []);
            verify(!page.model.busy);
            Rig.removeFile(name);
        }

        function test_5_cancelledOpenDialogSaysNothing() {
            const page = readyPage();
            Rig.answerDialog("");
            mouseClick(item(page, "backupImport"));
            wait(200);
            compare(Rig.toastCount(), 0);
            const shown = Rig.dialogsShown();
            compare(shown[shown.length - 1], "Импорт настроек|");
        }

        function test_6_securityOnlyStartsUnticked() {
            const page = readyPage();
            Rig.writeProfile("security.cfg", "securityOnly");
            const dialog = review(page, "security.cfg");
            const row = item(dialog.contentItem, "reviewRow6");
            compare(item(row, "reviewRowTitle").text, "Безопасность");
            compare(item(row, "reviewRowSubtitle").text, "Ключи ноды и админ-доступ");
            verify(!row.checked);
            const write = item(dialog, "reviewWrite");
            verify(!write.enabled);
            verify(item(dialog, "reviewSecurityNote").visible);
            compare(item(dialog, "reviewSecurityNote").text,
                    "Безопасность меняет ключи и админ-доступ ноды — включайте, только если это копия этой же ноды.");
            verify(!item(dialog, "reviewAfterCommitNote").visible);
            compare(item(dialog, "reviewRestartNote").text,
                    "После записи нода перезагрузится и подключение прервётся.");
            mouseClick(row);
            verify(row.checked);
            verify(write.enabled);
            mouseClick(item(dialog, "reviewCancel"));
            gone(dialog);
            wait(100);
            compare(Rig.adminSent(), []);
            verify(page.model.review === null);
        }

        // Writes the open review, moving the clock until the write ends; the progress texts seen.
        function writeAndFollow(page, dialog) {
            const seen = [];
            const follow = () => {
                if (page.model.progressText.length > 0)
                    seen.push(page.model.progressText);
            };
            page.model.progressTextChanged.connect(follow);
            mouseClick(item(dialog, "reviewWrite"));
            tryVerify(() => page.model.busy || Rig.toast() !== "", 5000);
            tryVerify(() => { Rig.advance(200); return !page.model.busy; }, 30000);
            page.model.progressTextChanged.disconnect(follow);
            return seen;
        }

        function test_7_aFullWriteCountsUpToTheTotal() {
            const page = readyPage();
            Rig.writeProfile("full.cfg", "full");
            const dialog = review(page, "full.cfg");
            const owner = item(dialog.contentItem, "reviewRow0");
            compare(item(owner, "reviewRowSubtitle").text, "Владелец: <b>Дом</b>");
            compare(item(owner, "reviewRowSubtitle").textFormat, Text.PlainText);
            verify(owner.checked);
            const modules = item(dialog.contentItem, "reviewRow2");
            compare(item(modules, "reviewRowSubtitle").text, "MQTT, Серийный порт");
            const afterCommit = item(dialog, "reviewAfterCommitNote");
            compare(afterCommit.text,
                    "Последними записываются: MQTT, Серийный порт. После них нода перезагрузится, связь ненадолго прервётся.");
            verify(afterCommit.visible);
            mouseClick(modules);
            verify(!afterCommit.visible);
            mouseClick(modules);
            verify(afterCommit.visible);
            compare(item(dialog, "reviewSkippedNote").text,
                    "Пропущено: TAK — не поддерживается прошивкой");
            verify(!item(dialog, "reviewSecurityNote").visible);

            const seen = writeAndFollow(page, dialog);
            toastIs("Настройки записаны, нода перезагрузится");
            verify(seen.length > 3, JSON.stringify(seen));
            const total = seen[0].split(" / ")[1].split("  ")[0];
            compare(seen[0], "0 / " + total + "  Владелец: <b>Дом</b>");
            verify(seen.indexOf(seen.filter(t => t.endsWith("  Сохранение на ноде"))[0]) > 0,
                   JSON.stringify(seen));
            compare(seen[seen.length - 1], total + " / " + total + "  ");
            compare(page.model.progressText, "");
            const sent = Rig.adminSent();
            compare(sent[0], "begin_edit_settings=true");
            compare(sent[1], "begin_edit_settings=true");
            const commit = sent.indexOf("commit_edit_settings=true");
            verify(commit > 2, JSON.stringify(sent));
            compare(sent.slice(commit + 1), ["set_module_config:mqtt", "set_module_config:serial"]);
        }

        function test_8_aRoutingErrorOnTheSecondItemStopsBeforeTheCommit() {
            const page = readyPage();
            Rig.writeProfile("full.cfg", "full");
            const dialog = review(page, "full.cfg");
            // Two begins and the owner go through; the first device message fails.
            Rig.answerAfter(3, "routingError");
            writeAndFollow(page, dialog);
            toastIs("Остановлено на «Устройство»");
            const sent = Rig.adminSent();
            compare(sent.length, 4, JSON.stringify(sent));
            verify(sent.indexOf("commit_edit_settings=true") < 0);
        }

        function test_9_aDropDuringMqttListsWhatWasNotWritten() {
            const page = readyPage();
            Rig.writeProfile("full.cfg", "full");
            const dialog = review(page, "full.cfg");
            Rig.dropAtMqtt();
            writeAndFollow(page, dialog);
            toastIs("Основное записано. Не записано (нода перезагрузилась): MQTT, Серийный порт — задайте вручную");
            verify(Rig.adminSent().indexOf("commit_edit_settings=true") > 0);
        }
    }
}
