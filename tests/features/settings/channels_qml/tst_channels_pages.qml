import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The channel list and the channel editor driven like a user, through the settings branch as the
// shell draws it. The cases run in name order and share one container and radio: the first saves
// before any radio is connected.
Item {
    id: root
    width: 900
    height: 1400

    AppRouter {
        id: testRouter
    }

    Component {
        id: branchComponent
        RouteStackView {
            router: testRouter
            stack: testRouter.branchStack(4)
            width: root.width
            height: root.height
        }
    }

    Component {
        id: rootStackComponent
        RouteStackView {
            router: testRouter
            stack: testRouter.rootStack
            width: root.width
            height: root.height
        }
    }

    TestCase {
        id: testCase
        name: "ChannelPages"
        when: windowShown

        property var view: null

        function init() {
            view = createTemporaryObject(branchComponent, root);
            verify(view !== null);
        }

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        // The screen of the page at `location` once it is there.
        function screenAt(location, name) {
            testRouter.go(location);
            return shownScreen(location, name);
        }
        function shownScreen(location, name) {
            let page = null;
            tryVerify(() => (page = findChild(view, "page:" + location)) !== null, 5000,
                      "no page " + location);
            return item(page, name);
        }

        // An editor whose form is shown.
        function editorAt(location) {
            const editor = screenAt(location, "channelEditPage");
            tryVerify(() => !editor.model.loading, 10000);
            tryVerify(() => shownField(editor, "role") !== null);
            return editor;
        }

        // The visible row of the field `key` (two rows share "positionsEnabled"), or null.
        function shownField(from, key) {
            const walk = node => {
                for (let i = 0; i < node.children.length; ++i) {
                    const child = node.children[i];
                    if (!child.visible)
                        continue;
                    if (child.objectName === "field:" + key)
                        return child;
                    const inner = walk(child);
                    if (inner)
                        return inner;
                }
                return null;
            };
            return walk(item(from, "settingsFormView"));
        }
        function field(from, key) {
            const found = shownField(from, key);
            verify(found !== null, "no shown field " + key);
            return found;
        }
        function input(from, key) {
            return item(field(from, key), "inputField");
        }

        function show(from, target) {
            const flick = findChild(from, "channelScroller") ?? findChild(from, "channelsScroller");
            if (flick && flick.visible) {
                const y = target.mapToItem(flick.contentItem, 0, 0).y;
                flick.contentY = Math.max(0, Math.min(y - 80, flick.contentHeight - flick.height));
            }
            tryVerify(() => !isPolishScheduled(target));
            wait(0);
        }
        function click(from, target) {
            show(from, target);
            mouseClick(target);
        }
        function typeInto(from, target, text) {
            click(from, target);
            target.selectAll();
            keyClick(Qt.Key_Delete);
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i]);
        }
        // Pastes `text` over the input's text (letters the test keyboard has no keys for).
        function pasteInto(from, target, text) {
            Rig.setClipboard(text);
            click(from, target);
            target.selectAll();
            keySequence(StandardKey.Paste);
        }
        // Waits until the pages see slot `index` as "<role>:<name>".
        function waitListed(index, text) {
            tryVerify(() => Rig.listed(index) === text, 5000, "slot " + index + " " + text);
        }
        function flip(from, key) {
            click(from, item(field(from, key), "fieldSwitch"));
        }

        function optionIn(node, label) {
            for (let i = 0; i < node.children.length; ++i) {
                const child = node.children[i];
                if (child.objectName === "choiceOption" && child.modelData.label === label)
                    return child;
                const inner = optionIn(child, label);
                if (inner)
                    return inner;
            }
            return null;
        }
        function pick(from, key, label) {
            const combo = item(field(from, key), "choiceBox");
            click(from, combo);
            tryVerify(() => combo.popup.opened);
            let option = null;
            tryVerify(() => (option = optionIn(combo.popup.contentItem, label)) !== null);
            combo.popup.contentItem.positionViewAtIndex(option.index, ListView.Contain);
            wait(0);
            mouseClick(option);
            tryVerify(() => !combo.popup.visible);
        }
        function labelsOf(from, key) {
            return field(from, key).options.map(o => o.label);
        }

        // Presses "Сохранить" and answers "Сохранить канал?" with yes.
        function save(from) {
            click(from, item(from, "saveButton"));
            let asked = null;
            tryVerify(() => {
                asked = findChild(from, "saveConfirm");
                return asked !== null && asked.opened;
            });
            compare(item(asked, "confirmText").text, "Сохранить канал?");
            mouseClick(item(asked, "confirmAction"));
            tryVerify(() => !asked.visible);
        }

        function channelRow(list, slot) {
            return findChild(list, "channelRow:" + slot);
        }
        function titleOf(row) {
            return item(row, "tileTitle").text;
        }

        function test_a_noOwnNode() {
            const editor = editorAt("/settings/channels/1?new=1");
            compare(item(editor, "pageTitle").text, "Канал 1");
            verify(item(editor, "saveButton").visible);
            save(editor);
            tryCompare(item(editor, "saveError"), "text", "Нет соединения с нодой", 10000);
            compare(testRouter.location, "/settings/channels/1?new=1");
            compare(Rig.adminCount(), 0);
            // The radio is not ready: the form takes no input and the key stays.
            verify(item(editor, "formInputBlocker").visible);
            verify(!item(editor, "generateKey").enabled);
        }

        function test_b_listOfTheRadio() {
            Rig.connectRadio();
            tryVerify(() => Rig.radioReady(), 10000);
            const list = screenAt("/settings/channels", "channelsPage");
            compare(item(list, "pageTitle").text, "Каналы");
            tryVerify(() => channelRow(list, 1) !== null, 5000);
            const primary = channelRow(list, 0);
            compare(titleOf(primary), "LongFast");
            compare(item(primary, "tileSubtitle").text, "Первичный");
            compare(item(primary, "channelLock").name, "lock_open");
            compare(item(primary, "channelLock").size, 18);
            compare(item(primary, "avatarText").text, "0");
            const dacha = channelRow(list, 1);
            compare(titleOf(dacha), "Дача");
            compare(item(dacha, "tileSubtitle").text, "Второй");
            compare(item(dacha, "channelLock").name, "lock_open");
            compare(item(list, "channelsShare").title, "Поделиться QR-кодом");
            compare(item(list, "channelsImport").title, "Импортировать");

            // A 16-byte key closes the lock; an unnamed secondary reads by its slot; markup stays
            // text.
            Rig.storeChannel(1, 2, "Дача", 16);
            tryCompare(item(channelRow(list, 1), "channelLock"), "name", "lock", 5000);
            Rig.storeChannel(4, 2, "", 1);
            tryVerify(() => channelRow(list, 4) !== null, 5000);
            compare(titleOf(channelRow(list, 4)), "Channel 4");
            Rig.storeChannel(5, 2, "<b>x</b>", 1);
            tryVerify(() => channelRow(list, 5) !== null, 5000);
            compare(titleOf(channelRow(list, 5)), "<b>x</b>");
            compare(item(channelRow(list, 5), "tileTitle").textFormat, Text.PlainText);

            // All eight active: no add row; slot 3 disabled after 1 and 2: the add row opens it
            // as new.
            for (const slot of [2, 3, 6, 7])
                Rig.storeChannel(slot, 2, "s" + slot, 1);
            tryVerify(() => !item(list, "channelAdd").visible, 5000);
            for (const slot of [3, 4, 5, 6, 7])
                Rig.storeChannel(slot, 0, "", 0);
            tryVerify(() => item(list, "channelAdd").visible, 5000);
            tryVerify(() => channelRow(list, 3) === null, 5000);
            compare(item(list, "channelAdd").title, "Добавить канал");
            click(list, item(list, "channelAdd"));
            tryCompare(testRouter, "location", "/settings/channels/3?new=1");
            const editor = shownScreen("/settings/channels/3?new=1", "channelEditPage");
            tryVerify(() => !editor.model.loading, 5000);
            verify(item(editor, "saveButton").visible);
        }

        function test_c_rowsOpenTheirEditorAndTheSecondCardItsPages() {
            const list = screenAt("/settings/channels", "channelsPage");
            tryVerify(() => channelRow(list, 1) !== null, 5000);
            click(list, channelRow(list, 1));
            tryCompare(testRouter, "location", "/settings/channels/1");
            testRouter.back();
            tryCompare(testRouter, "location", "/settings/channels");
            click(list, item(list, "channelsShare"));
            tryCompare(testRouter, "location", "/settings/channels/share");
            testRouter.back();
            click(list, item(list, "channelsImport"));
            tryCompare(testRouter, "location", "/settings/channels/import");
        }

        function test_d_newChannelIsSavedAndListed() {
            const list = screenAt("/settings/channels", "channelsPage");
            tryCompare(item(list, "channelAdd"), "visible", true);
            click(list, item(list, "channelAdd"));
            tryCompare(testRouter, "location", "/settings/channels/3?new=1");
            const editor = shownScreen("/settings/channels/3?new=1", "channelEditPage");
            tryVerify(() => !editor.model.loading, 5000);
            tryVerify(() => shownField(editor, "role") !== null);
            const key = input(editor, "key").text;
            // 16 bytes: 24 characters with their padding, and the form finds no mismatch.
            compare(key.length, 24);
            verify(key.endsWith("==") && !key.endsWith("==="), key);
            compare(item(editor, "formError").text, "");
            compare(item(field(editor, "role"), "choiceBox").displayText, "Второй");
            compare(item(field(editor, "keySize"), "choiceBox").displayText, "128 бит");
            verify(item(editor, "saveButton").visible);
            verify(item(editor, "generateKey").enabled);
            click(editor, item(editor, "generateKey"));
            verify(input(editor, "key").text !== key);
            pasteInto(editor, input(editor, "name"), "Лес");

            const sent = Rig.setChannels().length;
            save(editor);
            tryCompare(testRouter, "location", "/settings/channels", 10000);
            compare(Rig.setChannels().slice(sent), ["3:2:Лес"]);
            tryVerify(() => channelRow(list, 3) !== null, 5000);
            compare(titleOf(channelRow(list, 3)), "Лес");
            compare(item(channelRow(list, 3), "channelLock").name, "lock");
        }

        function test_e_adjustRules() {
            Rig.storeChannel(2, 2, "Поле", 16, 32);
            waitListed(2, "2:Поле");
            const editor = editorAt("/settings/channels/2");
            verify(item(field(editor, "preciseLocation"), "fieldSwitch").checked);
            compare(shownField(editor, "positionPrecision"), null);

            pick(editor, "keySize", "По умолчанию");
            compare(input(editor, "key").text, "AQ==");
            verify(!field(editor, "key").enabled);
            compare(field(editor, "key").opacity, 0.4);
            compare(shownField(editor, "preciseLocation"), null);
            compare(editor.model.form.value("positionPrecision"), 14);
            compare(item(field(editor, "positionPrecision"), "choiceBox").displayText,
                    "Within 1.5 km");
            verify(!item(editor, "generateKey").visible);

            flip(editor, "positionsEnabled");
            compare(editor.model.form.value("positionPrecision"), 0);
            compare(shownField(editor, "positionPrecision"), null);
            flip(editor, "positionsEnabled");
            compare(editor.model.form.value("positionPrecision"), 15);
            compare(item(field(editor, "positionPrecision"), "choiceBox").displayText,
                    "Within 730 m");
            compare(labelsOf(editor, "positionPrecision")[0], "Within 5.8 km");

            pick(editor, "keySize", "128 бит");
            verify(field(editor, "key").enabled);
            verify(item(editor, "generateKey").visible);
            flip(editor, "preciseLocation");
            compare(editor.model.form.value("positionPrecision"), 32);
            flip(editor, "preciseLocation");
            compare(editor.model.form.value("positionPrecision"), 14);

            typeInto(editor, input(editor, "name"), "My Chan");
            compare(input(editor, "name").text, "MyChan");
            verify(!item(editor, "reservedNote").visible);
            typeInto(editor, input(editor, "name"), "mQtT");
            tryVerify(() => item(editor, "reservedNote").visible);
            compare(item(item(editor, "reservedNote"), "warningText").text,
                    "\"mQtT\" is a reserved module channel name and will not appear in the "
                    + "Messages channel list. Pick a different name for a messaging channel.");
            // A warning only: the form can still be saved.
            verify(item(editor, "saveButton").enabled);
        }

        // A stored precision outside 12..19 is offered as one more choice with its label; the
        // cards follow the field groups.
        function test_e2_storedPrecisionOutsideTheList() {
            Rig.storeChannel(6, 2, "Гора", 16, 10);
            waitListed(6, "2:Гора");
            const editor = editorAt("/settings/channels/6");
            compare(item(field(editor, "positionPrecision"), "choiceBox").displayText,
                    "Within 23.3 km");
            const labels = labelsOf(editor, "positionPrecision");
            compare(labels.length, 9);
            verify(labels.includes("Within 23.3 km"));
            verify(labels.includes("Within 730 m"));
            compare(item(field(editor, "preciseLocation"), "tileTitle").text,
                    "Точное местоположение");
            compare(item(field(editor, "uplink"), "tileTitle").text,
                    "MQTT Включена восходящая связь");
            compare(item(field(editor, "downlink"), "tileTitle").text,
                    "MQTT Нисходящая связь включена");
            verify(findChild(editor, "formGroup:Сведения о канале") !== null);
            verify(findChild(editor, "formGroup:Позиция") !== null);
            verify(findChild(editor, "formGroup:MQTT") !== null);
            Rig.storeChannel(6, 0, "", 0);
            waitListed(6, "0:");
        }

        function test_f_primaryChannel() {
            const editor = editorAt("/settings/channels/0");
            compare(item(editor, "pageTitle").text, "Канал 0");
            compare(labelsOf(editor, "role"), ["Первичный"]);
            compare(item(field(editor, "role"), "choiceBox").displayText, "Первичный");
            verify(!field(editor, "role").enabled);
            compare(item(field(editor, "positionsEnabled"), "tileTitle").text, "Позиции включены");

            const secondary = editorAt("/settings/channels/1");
            compare(labelsOf(secondary, "role"), ["Отключен", "Второй"]);
            verify(field(secondary, "role").enabled);
            compare(item(field(secondary, "positionsEnabled"), "tileTitle").text,
                    "Разрешить запрос позиции");
        }

        function test_g_badKeysAndNames() {
            const editor = editorAt("/settings/channels/1");
            pick(editor, "keySize", "128 бит");
            const good = input(editor, "key").text;
            const bad = [
                good.slice(0, 8) + " " + good.slice(8),
                good.slice(0, 20) + "-_A=",
                good + good.slice(0, 21),
                good.slice(0, 20),
            ];
            for (const text of bad) {
                typeInto(editor, input(editor, "key"), text);
                compare(item(editor, "formError").text, "Ключ не соответствует выбранному размеру",
                        text);
                verify(!item(editor, "saveButton").enabled, text);
            }
            typeInto(editor, input(editor, "key"), "  " + good + " ");
            compare(item(editor, "formError").text, "");
            verify(item(editor, "saveButton").enabled);

            pasteInto(editor, input(editor, "name"), "Абвгдеёжзий");
            compare(input(editor, "name").text, "Абвгд");
            pasteInto(editor, input(editor, "name"), "😀😀😀");
            compare(input(editor, "name").text, "😀😀");
        }

        function test_h_disabledSlotLeavesTheList() {
            const list = screenAt("/settings/channels", "channelsPage");
            tryVerify(() => channelRow(list, 3) !== null, 5000);
            click(list, channelRow(list, 3));
            const editor = shownScreen("/settings/channels/3", "channelEditPage");
            tryVerify(() => !editor.model.loading, 5000);
            tryVerify(() => shownField(editor, "role") !== null);
            pick(editor, "role", "Отключен");
            const sent = Rig.setChannels().length;
            save(editor);
            tryCompare(testRouter, "location", "/settings/channels", 10000);
            compare(Rig.setChannels().slice(sent), ["3:0:Лес"]);
            tryVerify(() => channelRow(list, 3) === null, 5000);
        }

        function test_i_radioRejects() {
            Rig.answerPackets("reject");
            const editor = editorAt("/settings/channels/1");
            pasteInto(editor, input(editor, "name"), "Река");
            save(editor);
            tryCompare(item(editor, "saveError"), "text", "Нода не подтвердила сохранение", 10000);
            compare(testRouter.location, "/settings/channels/1");
            compare(input(editor, "name").text, "Река");
            verify(item(editor, "saveButton").visible);
            Rig.answerPackets("ack");
        }

        function test_j_badRoutesNeverReachTheRadio() {
            const shell = createTemporaryObject(rootStackComponent, root);
            const sent = Rig.adminCount();
            for (const slot of ["8", "-1", "abc", "1.5", "%38", "99999999999"]) {
                const location = "/settings/channels/" + slot;
                testRouter.go(location);
                let page = null;
                tryVerify(() => (page = findChild(shell, "page:" + location)) !== null, 5000,
                          location);
                compare(page.pageView, "NotFoundPage", location);
                compare(item(page, "placeholderText").text,
                        "По адресу " + location + " ничего нет.");
                compare(findChild(page, "channelEditPage"), null, location);
            }
            wait(200);
            compare(Rig.adminCount(), sent);
        }
    }
}
