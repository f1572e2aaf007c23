import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The security section's key cards on the section page, driven like a user: the public key of the
// radio's private key, invalid keys, copying, regenerating without saving, and the key backups in
// the secure store and in files with their pick list. The cases run in name order and share one
// container and radio with the owner editor's cases, which run first.
Item {
    id: root
    width: 900
    height: 1400

    readonly property string alicePrivate: "dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo="
    readonly property string alicePublic: "hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo="
    readonly property string bobPrivate: "XasIfmJKikt54X+Lg4AO5m87sSkmGLb9HC+LJ/+I4Os="

    AppRouter {
        id: keysRouter
    }

    Component {
        id: securityPageComponent
        ConfigSectionPage {
            router: keysRouter
            section: "securitySpec"
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "SecurityKeyCards"
        when: windowShown

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        function securityPage() {
            const created = createTemporaryObject(securityPageComponent, root);
            verify(created !== null);
            tryVerify(() => created.model.showsForm, 15000, "no security form");
            tryVerify(() => findChild(created, "keyBackupCard") !== null);
            return created;
        }

        function show(from, target) {
            const flick = findChild(from, "sectionScroller");
            if (flick && flick.visible) {
                const y = target.mapToItem(flick.contentItem, 0, 0).y;
                flick.contentY = Math.max(0, Math.min(y - 80, flick.contentHeight - flick.height));
            }
            tryVerify(() => !isPolishScheduled(target));
            wait(0);
        }

        function tap(from, name) {
            const target = item(from, name);
            show(from, target);
            mouseClick(target);
        }

        function keyText(from) {
            return item(from, "publicKeyText").text;
        }

        // The pick list once it is open.
        function pickList(from) {
            const dialog = item(from, "keyBackupCard").pickList;
            tryVerify(() => dialog.opened, 5000, "no pick list");
            return dialog;
        }

        function options(dialog) {
            const list = item(dialog, "keyBackupPickList");
            tryVerify(() => list.count === dialog.options.length && list.count > 0
                      && list.itemAtIndex(list.count - 1) !== null, 5000, "options not laid out");
            const out = [];
            for (let i = 0; i < list.count; ++i)
                out.push(list.itemAtIndex(i).contentItem.text);
            return out;
        }

        function choose(dialog, index) {
            const list = item(dialog, "keyBackupPickList");
            mouseClick(list.itemAtIndex(index));
            tryVerify(() => !dialog.visible);
        }

        function toastIs(text) {
            tryVerify(() => Rig.toast() === text, 5000, "toast " + text + ", not " + Rig.toast());
        }

        function test_a_publicKeyOfTheRadiosKey() {
            if (!Rig.radioReady())
                Rig.connectRadio();
            tryVerify(() => Rig.radioReady(), 15000);
            const page = securityPage();
            tryCompare(item(page, "publicKeyText"), "text", root.alicePublic, 5000);
            compare(item(page, "publicKeyText").font.family, "monospace");
            compare(item(page, "publicKeyExplanation").text,
                    "Generated from your private key and sent out to other nodes on the mesh to allow them to compute a shared secret key");
            Rig.clearToasts();
            tap(page, "publicKeyCopy");
            toastIs("Скопировано");

            // Keys of 31 and 33 bytes, with a blank, with URL-safe letters: no public key and
            // no store or save-to-file.
            const form = page.model.form;
            const card = item(page, "keyBackupCard");
            for (const bad of ["dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LA==",
                               "dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCoB",
                               "dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25L Co=",
                               "dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25L_o="]) {
                form.set("privateKey", bad);
                tryCompare(item(page, "publicKeyText"), "text", "—");
                verify(!item(page, "publicKeyCopy").enabled);
                verify(!item(card, "keyBackupStore").tappable);
                verify(!item(card, "keyBackupSaveFile").tappable);
                verify(item(card, "keyBackupRestore").tappable);
            }
            form.set("privateKey", root.alicePrivate);
            tryCompare(item(page, "publicKeyText"), "text", root.alicePublic);
            verify(item(card, "keyBackupStore").tappable);
            // Five rows, none with a chevron.
            for (const row of ["keyBackupStore", "keyBackupRestore", "keyBackupSaveFile",
                               "keyBackupLoadFile", "keyBackupDelete"])
                verify(!item(card, row).showsChevron, row);
        }

        function test_b_regenerateWithoutSavingSendsNothing() {
            Rig.forgetSent();
            let page = securityPage();
            tryCompare(item(page, "publicKeyText"), "text", root.alicePublic, 5000);
            tap(page, "regenerateKeyRow");
            const ask = item(page, "securityKeyTiles").regenerateDialog;
            tryVerify(() => ask.opened);
            compare(item(ask, "confirmText").text,
                    "Вы уверены, что хотите пересоздать свой приватный ключ?\n\n"
                    + "Ноды, которые ранее обменивались ключами с этой нодой, должны будут удалить её и повторно обменяться ключами для того, чтобы возобновить защищённую связь.");
            compare(item(ask, "confirmAction").text, "Пересоздать");
            mouseClick(item(ask, "confirmAction"));
            tryVerify(() => !ask.visible);
            verify(page.model.form.value("privateKey") !== root.alicePrivate);
            verify(page.model.form.dirty);
            tryVerify(() => keyText(page) !== root.alicePublic && keyText(page) !== "—");
            page.destroy();
            wait(300);
            compare(Rig.adminSent(), []);

            page = securityPage();
            tryCompare(item(page, "publicKeyText"), "text", root.alicePublic, 5000);
        }

        function test_c_storeTwiceKeepsOne() {
            Rig.clearBackups();
            const page = securityPage();
            Rig.clearToasts();
            tap(page, "keyBackupStore");
            toastIs("Ключи надежно сохранены");
            Rig.clearToasts();
            tap(page, "keyBackupStore");
            toastIs("Ключи надежно сохранены");
            compare(Rig.backupEntries(), 1);
            compare(Rig.backupNodes(), ["1234abcd"]);
        }

        function test_d_restoreOfAnotherNodesBackupAsks() {
            Rig.clearBackups();
            verify(Rig.storeBackup("badcafe", root.bobPrivate, "Боб"));
            const page = securityPage();
            Rig.clearToasts();
            tap(page, "keyBackupRestore");
            const dialog = pickList(page);
            compare(item(dialog, "keyBackupPickPrompt").text,
                    "Выбери резервную копию для восстановления этой ноды. Сброс настроек или новый ключ меняет ID узла, поэтому старые резервные копии остаются под старым ID. Восстанавливай только резервную копию, взятую с этого же устройства: другой ключ дает обеим радиоустройствам одинаковый идентификатор.");
            const shown = options(dialog);
            compare(shown.length, 1);
            verify(shown[0].startsWith("Боб (!0badcafe), резервное копирование "), shown[0]);
            choose(dialog, 0);
            toastIs("Ключ восстановлен — сохраните настройки");
            compare(page.model.form.value("privateKey"), root.bobPrivate);
        }

        function test_e_keyFiles() {
            const page = securityPage();
            const form = page.model.form;

            // One key of another node: put in, and the toast names its node.
            Rig.clearToasts();
            Rig.answerDialog(Rig.keyFile([{ num: "badcafe", key: root.bobPrivate, name: "Боб" }]));
            tap(page, "keyBackupLoadFile");
            toastIs("Ключ Боб (!0badcafe) подставлен — сохраните настройки. Ставьте ключ только на ту ноду, с которой он снят");
            compare(form.value("privateKey"), root.bobPrivate);

            // Two keys of other nodes: picked from, in file order; Esc picks none.
            form.set("privateKey", root.alicePrivate);
            Rig.answerDialog(Rig.keyFile([{ num: "badcafe", key: root.bobPrivate, name: "Боб" },
                                          { num: "42", key: root.bobPrivate, name: "" }]));
            tap(page, "keyBackupLoadFile");
            let dialog = pickList(page);
            compare(item(dialog, "keyBackupPickPrompt").text, "Выбери ключ для восстановления");
            compare(options(dialog), ["Боб (!0badcafe), резервное копирование Mon, Jan 5",
                                      "(!00000042), резервное копирование Mon, Jan 5"]);
            keyClick(Qt.Key_Escape);
            tryVerify(() => !dialog.visible);
            wait(100);
            compare(form.value("privateKey"), root.alicePrivate);

            // Files that are no key files of this version.
            const bad = [
                { path: Rig.textFile("{\"format\": \"korvane-mesh-keys\", \"version\": 2, \"keys\": []}"),
                  toast: "Файл сохранён более новой версией приложения" },
                { path: Rig.textFile("{\"format\": \"korvane-mesh-keys\", \"version\": 1.0, \"keys\": []}"),
                  toast: "Файл сохранён более новой версией приложения" },
                { path: Rig.textFile("{\"format\": "),
                  toast: "Файл не похож на резервную копию ключа" },
                { path: Rig.textFile("{\"format\": \"korvane-mesh-keys\", \"version\": 1, \"keys\": [1]}"),
                  toast: "В файле нет ключей" },
            ];
            for (const c of bad) {
                Rig.clearToasts();
                Rig.answerDialog(c.path);
                tap(page, "keyBackupLoadFile");
                toastIs(c.toast);
            }
            Rig.clearToasts();
            Rig.answerDialog(Rig.blankFile(2 * 1024 * 1024));
            tap(page, "keyBackupLoadFile");
            tryVerify(() => Rig.toast().startsWith("Не удалось прочитать файл: "), 5000, Rig.toast());
            compare(form.value("privateKey"), root.alicePrivate);
        }

        function test_f_deleteRemovesThePickedNode() {
            Rig.clearBackups();
            verify(Rig.storeBackup("1234abcd", root.alicePrivate, "Base"));
            verify(Rig.storeBackup("badcafe", root.bobPrivate, "Боб"));
            const page = securityPage();
            Rig.clearToasts();
            tap(page, "keyBackupDelete");
            const dialog = pickList(page);
            compare(item(dialog, "keyBackupPickPrompt").text,
                    "Выбери резервную копию зашифрованного ключа для удаления с этого устройства. Это не может быть отменено.");
            const shown = options(dialog);
            compare(shown.length, 2);
            const own = shown[0].startsWith("Base (!1234abcd)") ? 0 : 1;
            verify(shown[own].startsWith("Base (!1234abcd)"), shown[own]);
            choose(dialog, own);
            toastIs("Резервная копия ключа удалена");
            compare(Rig.backupNodes(), ["badcafe"]);
        }
    }
}
