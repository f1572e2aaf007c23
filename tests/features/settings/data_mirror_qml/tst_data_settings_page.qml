import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The data page driven like a user, over the database of node 0 (no radio) and node databases
// added to the data folder or brought from another folder. The cases run in name order and
// share one container.
Item {
    id: root
    width: 800
    height: 900

    Component {
        id: pageComponent
        DataSettingsPage {
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "DataSettingsPage"
        when: windowShown

        readonly property real second: 0x1234abcd
        readonly property real foreign: 0x0a0b0c0d

        function init() {
            Rig.dismissAll();
            Rig.clearDialogs();
        }

        function page() {
            const created = createTemporaryObject(pageComponent, root);
            verify(created !== null);
            tryVerify(() => !created.model.loading, 10000, "the list did not load");
            return created;
        }

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        function row(page, num) {
            return findChild(page, "dataDb:" + num);
        }

        function tap(target) {
            tryVerify(() => target.visible && target.width > 0 && !isPolishScheduled(target.parent));
            mouseClick(target);
        }

        function opened(page, name) {
            const found = findChild(page, name);
            return found && found.opened ? found : null;
        }

        function closed(page, name) {
            const found = findChild(page, name);
            return !found || !found.visible;
        }

        // Opens the row's menu and takes `choice` ("dataMenuExport", "dataMenuDelete").
        function choose(page, num, choice) {
            tap(row(page, num));
            tryVerify(() => opened(page, "dataMenu") !== null);
            tap(item(opened(page, "dataMenu"), choice));
            tryVerify(() => closed(page, "dataMenu"));
        }

        // Answers the open confirmation with its action (`yes`) or "Отмена".
        function answer(page, yes) {
            tryVerify(() => opened(page, "dataConfirm") !== null, 5000, "no question");
            mouseClick(item(opened(page, "dataConfirm"), yes ? "confirmAction" : "confirmCancel"));
            tryVerify(() => closed(page, "dataConfirm"));
        }

        // No toast comes within a moment.
        function noToast() {
            wait(300);
            compare(Rig.toasts(), []);
        }

        function toastIs(text) {
            tryVerify(() => Rig.toasts().length > 0, 10000, "no toast, expected " + text);
            compare(Rig.toasts(), [text]);
            Rig.dismissAll();
        }

        function test_1_theDatabaseInUseOnlyExports() {
            const data = page();
            tryVerify(() => row(data, 0) !== null, 5000);
            const active = row(data, 0);
            compare(active.title, "Без ноды (только зеркало)");
            verify(/^Открыта · \d+(\.\d)? [КМ]Б$/.test(active.subtitle), active.subtitle);
            verify(item(active, "dataDbIcon").filled);

            tap(active);
            tryVerify(() => opened(data, "dataMenu") !== null);
            verify(item(data, "dataMenuExport").visible);
            verify(!item(data, "dataMenuDelete").visible);
            keyClick(Qt.Key_Escape);
            tryVerify(() => closed(data, "dataMenu"));
            noToast();

            // Exported under the mirror's name, owner-only.
            const target = Rig.otherPath("mirror.sqlite");
            Rig.answerDialog(target);
            choose(data, 0, "dataMenuExport");
            toastIs("База сохранена");
            compare(Rig.lastSuggestedName(), "korvane-mesh-mirror" + Rig.exportDate() + ".sqlite");
            verify(Rig.exists(target));
            compare(Rig.fileMode(target), 0o600);
        }

        function test_2_exportWritesTheSameRows() {
            Rig.addNodeDb(second, "<b>Вторая</b>", 5);
            const data = page();
            tryVerify(() => row(data, second) !== null, 5000);
            const other = row(data, second);
            compare(other.title, "<b>Вторая</b> (!1234abcd)");
            compare(item(other, "tileTitle").textFormat, Text.PlainText);
            verify(!item(other, "dataDbIcon").filled);
            verify(/^\d+ КБ$/.test(other.subtitle), other.subtitle);

            const target = Rig.otherPath("second.sqlite");
            Rig.answerDialog(target);
            choose(data, second, "dataMenuExport");
            toastIs("База сохранена");
            compare(Rig.lastDialogTitle(), "Экспорт в файл");
            compare(Rig.lastSuggestedName(), "korvane-mesh-!1234abcd" + Rig.exportDate() + ".sqlite");
            compare(Rig.rowsIn(target, "messages"), 5);
            compare(Rig.rowsIn(target, "nodes"), Rig.rowsIn(Rig.nodeDbPath(second), "nodes"));
            compare(Rig.fileMode(target), 0o600);

            // Cancelling the save dialog says nothing.
            Rig.cancelDialog();
            const asked = Rig.dialogCount();
            choose(data, second, "dataMenuExport");
            tryVerify(() => Rig.dialogCount() === asked + 1, 10000);
            noToast();

            // A file that cannot be written is no success.
            Rig.answerDialog(Rig.unwritablePath());
            choose(data, second, "dataMenuExport");
            tryVerify(() => Rig.toasts().length > 0, 10000);
            verify(Rig.toasts()[0].startsWith("Не удалось сохранить: «x.sqlite»: "), Rig.toasts()[0]);
        }

        function test_3_deleteAsksAndRemovesTheFiles() {
            const data = page();
            tryVerify(() => row(data, second) !== null, 5000);
            const path = Rig.nodeDbPath(second);
            verify(Rig.exists(path));

            choose(data, second, "dataMenuDelete");
            const asked = opened(data, "dataConfirm");
            tryVerify(() => opened(data, "dataConfirm") !== null);
            compare(item(opened(data, "dataConfirm"), "confirmTitle").text, "Удалить базу?");
            compare(item(opened(data, "dataConfirm"), "confirmText").text,
                    "<b>Вторая</b> (!1234abcd): ноды, каналы и сообщения этой ноды будут удалены с устройства. Сама нода не изменится.");
            compare(item(opened(data, "dataConfirm"), "confirmAction").text, "Удалить");
            verify(opened(data, "dataConfirm").destructive);
            answer(data, false);
            noToast();
            verify(row(data, second) !== null);
            verify(Rig.exists(path));

            choose(data, second, "dataMenuDelete");
            answer(data, true);
            tryVerify(() => row(data, second) === null, 10000);
            verify(!Rig.anyFileOf(path));
            noToast();
        }

        function test_4_importListsAnotherFoldersExportAndAsksBeforeReplacing() {
            const data = page();
            const source = Rig.exportedElsewhere(foreign, "Чужая");

            // Cancelling the file dialog ends it.
            Rig.cancelDialog();
            tap(item(data, "dataImportDb"));
            tryVerify(() => Rig.dialogCount() === 1, 5000);
            compare(Rig.lastDialogTitle(), "Импорт базы из файла");
            noToast();

            Rig.answerDialog(source);
            tap(item(data, "dataImportDb"));
            toastIs("База ноды !0a0b0c0d загружена — откроется при подключении к этой ноде");
            tryVerify(() => row(data, foreign) !== null, 10000);
            compare(row(data, foreign).title, "Чужая (!0a0b0c0d)");
            compare(Rig.rowsIn(Rig.nodeDbPath(foreign), "messages"), 3);

            // Again: asked first; "Отмена" changes nothing and says nothing.
            const replacement = Rig.exportedElsewhere(foreign, "Замена");
            Rig.answerDialog(replacement);
            tap(item(data, "dataImportDb"));
            tryVerify(() => opened(data, "dataConfirm") !== null, 10000);
            compare(item(opened(data, "dataConfirm"), "confirmTitle").text, "Заменить базу?");
            compare(item(opened(data, "dataConfirm"), "confirmText").text,
                    "База ноды !0a0b0c0d уже есть. Заменить её данными из файла?");
            compare(item(opened(data, "dataConfirm"), "confirmAction").text, "Заменить");
            answer(data, false);
            noToast();
            Rig.refreshList();
            wait(300);
            compare(row(data, foreign).title, "Чужая (!0a0b0c0d)");

            // "Заменить" installs it.
            Rig.answerDialog(replacement);
            tap(item(data, "dataImportDb"));
            answer(data, true);
            toastIs("База ноды !0a0b0c0d загружена — откроется при подключении к этой ноде");
            tryCompare(row(data, foreign), "title", "Замена (!0a0b0c0d)", 10000);
        }

        function test_5_refusedFilesInstallNothing() {
            const data = page();
            const before = data.model.rows.count;
            const cases = [
                { name: "text", path: Rig.textFile("note.sqlite", "Это просто текст, а не база данных. ".repeat(20)),
                  toast: "Это не файл базы SQLite" },
                { name: "truncated", path: Rig.truncatedCopy(Rig.exportedElsewhere(79, "Обрезок"), 2048),
                  toast: "Это не база Korvane Mesh" },
                { name: "own number ../x", path: Rig.withOwnNumber("'../x'"), toast: "Это не база Korvane Mesh" },
                { name: "own number 2^40", path: Rig.withOwnNumber("1099511627776"), toast: "Это не база Korvane Mesh" },
                { name: "trigger", path: Rig.withTrigger(), toast: "Это не база Korvane Mesh" },
                { name: "the node in use", path: Rig.exportedElsewhere(0, "Открытая"),
                  toast: "Это база открытой сейчас ноды — её заменить нельзя" },
            ];
            for (const c of cases) {
                Rig.answerDialog(c.path);
                tap(item(data, "dataImportDb"));
                tryVerify(() => Rig.toasts().length > 0, 10000, c.name);
                compare(Rig.toasts(), [c.toast], c.name);
                Rig.dismissAll();
                compare(data.model.rows.count, before, c.name);
                verify(row(data, 77) === null && row(data, 78) === null && row(data, 79) === null, c.name);
            }
            // A file that cannot be read: the system's reason after the prefix.
            Rig.answerDialog(Rig.otherPath("gone.sqlite"));
            tap(item(data, "dataImportDb"));
            tryVerify(() => Rig.toasts().length > 0, 10000);
            verify(Rig.toasts()[0].startsWith("Не удалось загрузить: Не удалось прочитать файл «gone.sqlite»: "),
                   Rig.toasts()[0]);
            compare(data.model.rows.count, before);
        }

        function test_6_settingsGoOutAndComeBack() {
            const data = page();
            Rig.setSetting("ui.testMark", "before");

            // Asked first; "Отмена" opens no file dialog.
            tap(item(data, "dataExportApp"));
            tryVerify(() => opened(data, "dataConfirm") !== null, 5000);
            compare(item(opened(data, "dataConfirm"), "confirmTitle").text, "Экспорт настроек");
            compare(item(opened(data, "dataConfirm"), "confirmText").text,
                    "В файле будут адреса ваших нод и зеркала. Храните его у себя и никому не передавайте.");
            compare(item(opened(data, "dataConfirm"), "confirmAction").text, "Сохранить");
            answer(data, false);
            noToast();
            compare(Rig.dialogCount(), 0);

            const target = Rig.otherPath("app.sqlite");
            Rig.answerDialog(target);
            tap(item(data, "dataExportApp"));
            answer(data, true);
            toastIs("Настройки сохранены");
            compare(Rig.lastSuggestedName(), "korvane-mesh-app" + Rig.exportDate() + ".sqlite");
            compare(Rig.fileMode(target), 0o600);

            Rig.setSetting("ui.testMark", "after");
            tap(item(data, "dataImportApp"));
            tryVerify(() => opened(data, "dataConfirm") !== null, 5000);
            compare(item(opened(data, "dataConfirm"), "confirmTitle").text, "Импорт настроек");
            compare(item(opened(data, "dataConfirm"), "confirmAction").text, "Выбрать файл");
            Rig.answerDialog(target);
            answer(data, true);
            tryVerify(() => Rig.toasts().length > 0, 10000);
            verify(/^Настройки загружены \([1-9]\d*\)$/.test(Rig.toasts()[0]), Rig.toasts()[0]);
            compare(Rig.lastDialogTitle(), "Импорт из файла");
            compare(Rig.setting("ui.testMark"), "before");
            Rig.dismissAll();

            // A text file is refused by its message alone.
            Rig.answerDialog(Rig.textFile("app.txt", "Это не файл базы"));
            tap(item(data, "dataImportApp"));
            answer(data, true);
            toastIs("Это не файл базы SQLite");
            compare(Rig.setting("ui.testMark"), "before");
        }
    }
}
