import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The section editor driven like a user: numbers typed key by key, choices picked from their
// drop-downs, dialogs answered, forms saved to the fake radio. The cases run in name order and
// share one container and radio: the first opens a page before any radio is connected.
Item {
    id: root
    width: 900
    height: 1400

    AppRouter {
        id: testRouter
    }

    Component {
        id: pageComponent
        ConfigSectionPage {
            router: testRouter
            width: root.width
            height: root.height
        }
    }

    // The settings branch as the shell draws it: each page through the route-to-screen table.
    Component {
        id: stackComponent
        RouteStackView {
            router: testRouter
            stack: testRouter.branchStack(4)
            width: root.width
            height: root.height
        }
    }

    Component {
        id: formComponent
        SettingsFormView {
            width: root.width
        }
    }

    TestCase {
        id: testCase
        name: "ConfigSectionPage"
        when: windowShown

        function page(spec) {
            const created = createTemporaryObject(pageComponent, root, { section: spec });
            verify(created !== null);
            return created;
        }

        // A page whose form is shown.
        function formPage(spec) {
            const created = page(spec);
            tryVerify(() => created.model.showsForm, 10000, "no form on " + spec);
            const key = firstKey(spec);
            if (key.length > 0)
                tryVerify(() => findChild(created, "field:" + key) !== null);
            return created;
        }

        function firstKey(spec) {
            return ({ loraSpec: "region", deviceSpec: "role", positionSpec: "positionBroadcastSecs",
                      securitySpec: "privateKey", displaySpec: "units" })[spec] ?? "";
        }

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        function field(from, key) {
            return item(from, "field:" + key);
        }

        function input(from, key) {
            return item(field(from, key), "inputField");
        }

        // Scrolls the page's body so that `target` is on screen.
        function show(from, target) {
            const flick = findChild(from, "sectionScroller");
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

        // Types `text` key by key into an emptied input.
        function typeInto(from, target, text) {
            click(from, target);
            target.selectAll();
            keyClick(Qt.Key_Delete);
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i]);
        }

        // The dialog called `name` when it is open, else null.
        function dialog(from, name) {
            const found = findChild(from, name);
            return found && found.opened ? found : null;
        }

        // Picks the option labelled `label` from the drop-down of the choice `key`.
        function pick(from, key, label) {
            const combo = item(field(from, key), "choiceBox");
            click(from, combo);
            tryVerify(() => combo.popup.opened);
            let option = null;
            tryVerify(() => {
                option = optionIn(combo.popup.contentItem, label);
                return option !== null;
            });
            combo.popup.contentItem.positionViewAtIndex(option.index, ListView.Contain);
            wait(0);
            mouseClick(option);
            tryVerify(() => !combo.popup.visible);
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

        // Presses "Сохранить" and answers its question with `yes`; gives the question's body.
        function save(from, yes) {
            click(from, item(from, "saveButton"));
            let asked = null;
            tryVerify(() => (asked = dialog(from, "saveConfirm")) !== null);
            const body = item(asked, "confirmText").text;
            compare(item(asked, "confirmTitle").text, "Вы уверены?");
            mouseClick(item(asked, yes ? "confirmAction" : "confirmCancel"));
            tryVerify(() => !asked.visible);
            return body;
        }

        function message(from) {
            const panel = item(from, "sectionMessage");
            return panel.visible ? item(panel, "emptyText").text : "";
        }

        function test_a_disconnectedWithAStoredSection() {
            Rig.storeLora(5);
            const lora = page("loraSpec");
            tryCompare(item(lora, "pageTitle"), "text", "Настройка LoRa");
            tryVerify(() => message(lora) === "Подключитесь к своей ноде", 5000);
            verify(!item(lora, "sectionScroller").visible);
            verify(!item(lora, "sectionLoading").visible);

            Rig.connectRadio();
            tryVerify(() => Rig.radioReady(), 10000);
            // The radio's own section replaces the message with the form.
            tryVerify(() => lora.model.showsForm, 10000);
            verify(!item(lora, "sectionMessage").visible);
            tryCompare(input(lora, "txPower"), "text", "0");
        }

        function test_b_undecodableAndUnsentSections() {
            Rig.storeGarbage("power");
            const power = page("powerSpec");
            tryVerify(() => message(power) ===
                      "Ошибка чтения конфигурации: Сохранённые настройки «config.power» повреждены");
            const bluetooth = page("bluetoothSpec");
            tryVerify(() => message(bluetooth) === "Нода ещё не прислала эти настройки");
            compare(item(bluetooth, "emptyIcon").name, "link_off");
        }

        function test_c_loraNumbersAreReadInCpp() {
            const lora = formPage("loraSpec");
            const power = input(lora, "txPower");
            typeInto(lora, power, "45");
            compare(power.text, "30");
            compare(lora.model.form.value("txPower"), 30);
            verify(power.activeFocus);
            compare(power.cursorPosition, 2);

            // Not numbers: the form keeps its value and the input what was typed.
            typeInto(lora, power, "12abc");
            compare(lora.model.form.value("txPower"), 12);
            compare(power.text, "12abc");

            const slot = field(lora, "channelNum");
            compare(slot.opacity, 1);
            const frequency = input(lora, "overrideFrequency");
            typeInto(lora, frequency, "869,525");
            compare(frequency.text, "869,525");
            compare(lora.model.form.value("overrideFrequency"), 869.525);
            compare(frequency.cursorPosition, 7);
            verify(frequency.activeFocus);
            compare(slot.opacity, 0.4);
            verify(!slot.enabled);
            // The unit after the number, inside the row's input.
            const unit = item(field(lora, "overrideFrequency"), "inputUnit");
            compare(unit.text, "МГц");
            const numberBox = item(field(lora, "overrideFrequency"), "numberInput");
            verify(unit.mapToItem(numberBox, 0, 0).x > frequency.mapToItem(numberBox, 0, 0).x + 40);
            fuzzyCompare(unit.mapToItem(numberBox, unit.width, 0).x, numberBox.width, 1);
            compare(item(field(lora, "txPower"), "numberInput").width, 120);
            compare(item(field(lora, "overrideFrequency"), "numberInput").width, 140);

            // Leaving the page without saving sends nothing.
            compare(Rig.setConfigs(), []);
        }

        function test_d_loraSaveAsksAndRefreshesTheNodes() {
            const lora = formPage("loraSpec");
            verify(!item(lora, "saveButton").visible);
            typeInto(lora, input(lora, "txPower"), "45");
            const requests = Rig.nodeDbRequests();
            compare(save(lora, false), "Your device may reboot after saving.");
            compare(Rig.setConfigs(), []);
            verify(lora.model.form.dirty);

            compare(save(lora, true), "Your device may reboot after saving.");
            tryVerify(() => !lora.model.form.dirty, 10000);
            compare(Rig.setConfigs(), ["lora:30"]);
            // The cache row is rewritten and the node database asked for again.
            tryVerify(() => Rig.cachedLora().endsWith("/30"), 5000);
            tryVerify(() => Rig.nodeDbRequests() === requests + 1, 5000);
            verify(!item(lora, "saveButton").visible);
            verify(!item(lora, "saveError").visible);
            tryCompare(input(lora, "txPower"), "text", "30");
        }

        function test_e_refusedSaves() {
            const cases = [
                { how: "reject", number: 1, error: "Нода не подтвердила сохранение" },
                { how: "routing", number: 33, error: "Ошибка ноды: NOT_AUTHORIZED" },
            ];
            for (const c of cases) {
                Rig.answerPackets(c.how, c.number);
                const lora = formPage("loraSpec");
                typeInto(lora, input(lora, "txPower"), "7");
                const sent = Rig.setConfigs().length;
                const requests = Rig.nodeDbRequests();
                save(lora, true);
                tryCompare(item(lora, "saveError"), "text", c.error, 10000);
                verify(item(lora, "saveError").visible);
                verify(lora.model.form.dirty);
                verify(item(lora, "saveButton").visible);
                compare(Rig.setConfigs().length, sent + 1);
                wait(300);
                compare(Rig.nodeDbRequests(), requests);
                // Any later change clears the error.
                typeInto(lora, input(lora, "txPower"), "8");
                verify(!item(lora, "saveError").visible);
            }
            Rig.answerPackets("ack");
        }

        function test_f_routerRoleAsksFirst() {
            const device = formPage("deviceSpec");
            const combo = item(field(device, "role"), "choiceBox");
            compare(combo.displayText, "Client");
            pick(device, "role", "Router");
            let asked = null;
            tryVerify(() => (asked = dialog(device, "choiceConfirm")) !== null);
            compare(item(asked, "confirmTitle").text, "Вы уверены?");
            verify(item(asked, "confirmText").text.startsWith("The Router roles are only for"));
            compare(item(asked, "confirmAction").text, "Подтверждение");
            compare(item(asked, "confirmCancel").text, "Отмена");
            mouseClick(item(asked, "confirmCancel"));
            tryVerify(() => !asked.visible);
            compare(combo.displayText, "Client");
            compare(device.model.form.value("role"), 0);
            verify(!item(device, "saveButton").visible);

            // Dismissed with Esc: the same.
            pick(device, "role", "Router");
            tryVerify(() => (asked = dialog(device, "choiceConfirm")) !== null);
            keyClick(Qt.Key_Escape);
            tryVerify(() => !asked.visible);
            compare(device.model.form.value("role"), 0);

            // Confirmed: taken, with its note under the drop-down.
            pick(device, "role", "Router");
            tryVerify(() => (asked = dialog(device, "choiceConfirm")) !== null);
            mouseClick(item(asked, "confirmAction"));
            tryVerify(() => !asked.visible);
            compare(device.model.form.value("role"), 2);
            compare(combo.displayText, "Router");
            verify(item(device, "saveButton").visible);
            compare(Rig.setConfigs().filter(s => s.startsWith("device")), []);
        }

        function test_g_phoneTimeZone() {
            Rig.setZone("Europe/Moscow");
            const device = formPage("deviceSpec");
            const row = item(device, "phoneTimeZoneRow");
            compare(row.title, "Использовать часовой пояс телефона");
            compare(row.subtitle, "Часовой пояс дат на экране и журнале устройства.");
            const sent = Rig.setConfigs().length;
            click(device, row);
            tryCompare(input(device, "tzdef"), "text", "<+03>-3");
            compare(device.model.form.value("tzdef"), "<+03>-3");
            verify(item(device, "saveButton").visible);
            wait(200);
            compare(Rig.setConfigs().length, sent);
        }

        function test_h_radioReportDuringAnEdit() {
            const lora = formPage("loraSpec");
            const hops = lora.model.form.value("hopLimit");
            typeInto(lora, input(lora, "txPower"), "12");
            Rig.reportLora(hops + 1, 5);
            tryVerify(() => Rig.cachedLora() === (hops + 1) + "/5", 5000);
            wait(200);
            compare(input(lora, "txPower").text, "12");
            compare(lora.model.form.value("hopLimit"), hops);
            verify(lora.model.form.dirty);

            save(lora, true);
            tryVerify(() => !lora.model.form.dirty, 10000);
            Rig.reportLora(6, 9);
            tryCompare(input(lora, "txPower"), "text", "9", 5000);
            compare(lora.model.form.value("hopLimit"), 6);
            verify(!item(lora, "saveButton").visible);
        }

        function test_i_fixedPositionSlotFollowsTheGpsMode() {
            const position = formPage("positionSpec");
            compare(findChild(position, "extra:fixedPositionTile"), null);
            pick(position, "gpsMode", "Disabled");
            tryVerify(() => findChild(position, "extra:fixedPositionTile") !== null);
            const slot = findChild(position, "extra:fixedPositionTile");
            // Right below the GPS card.
            const card = item(position, "formGroup:Устройство GPS");
            verify(slot.mapToItem(card, 0, 0).y >= 0);
            pick(position, "gpsMode", "Enabled");
            tryVerify(() => findChild(position, "extra:fixedPositionTile") === null);
        }

        function test_j_networkPanelAndMarkup() {
            // A radio without Wi-Fi and Ethernet has no network fields, only the panel.
            const network = formPage("networkSpec");
            const panel = item(network, "extra:networkHardware");
            compare(item(panel, "emptyText").text, "У этой ноды нет ни Wi-Fi, ни Ethernet.");
            compare(item(panel, "emptyIcon").name, "wifi_off");
            compare(findChild(network, "formGroup:Network Servers"), null);

            // Stored markup is text like any other.
            const device = formPage("deviceSpec");
            compare(input(device, "tzdef").text, "<b>UTC</b>");
        }

        function test_k_securityFooterAndObscuredKeys() {
            const security = formPage("securitySpec");
            const warning = item(security, "extra:adminKey");
            compare(item(warning, "warningText").text,
                    "An admin key must be set before enabling managed mode.");
            compare(findChild(security, "extra:signatureSupport"), null);
            verify(findChild(security, "extra:securityKeyTiles") !== null);
            verify(findChild(security, "extra:keyBackupCard") !== null);

            // The private key is masked until shown.
            const privateKey = input(security, "privateKey");
            compare(privateKey.echoMode, TextInput.Password);
            compare(privateKey.passwordCharacter, "•");
            const reveal = item(field(security, "privateKey"), "revealButton");
            compare(reveal.tip, "Показать");
            click(security, reveal);
            compare(privateKey.echoMode, TextInput.Normal);
            compare(reveal.tip, "Скрыть");

            typeInto(security, input(security, "adminKey0"), Qt.btoa("a".repeat(32)));
            tryVerify(() => findChild(security, "extra:adminKey") === null);
        }

        function test_l_choiceWithoutOptionAndPastedText() {
            const display = formPage("displaySpec");
            compare(item(field(display, "units"), "choiceBox").displayText, "7");

            const device = formPage("deviceSpec");
            Rig.setClipboard("ж".repeat(5000));
            const zone = input(device, "tzdef");
            click(device, zone);
            zone.selectAll();
            keySequence(StandardKey.Paste);
            const held = device.model.form.value("tzdef");
            verify(held.length > 0 && held.length < 5000, held.length);
            compare(zone.text, held);
            verify(/^ж+$/.test(held));
        }

        function test_m_pinListOverRemoteHardwareFields() {
            const form = Rig.remoteHardwareForm();
            const view = createTemporaryObject(formComponent, root, { form: form });
            verify(view !== null);
            const list = item(view, "field:availablePins");
            compare(item(list, "pinListTitle").text, "Доступные контакты");
            compare(item(list, "pinAdd").text, "Добавить");
            const add = item(list, "pinAdd");
            for (let i = 0; i < 4; ++i) {
                verify(add.enabled);
                mouseClick(add);
            }
            tryVerify(() => !add.enabled);
            compare(pinRows(list).length, 4);

            const row = pinRows(list)[1];
            const text = item(item(row, "pinGpio"), "inputField");
            waitForRendering(view);
            compare(item(row, "pinGpio").width, 90);
            mouseClick(text);
            verify(text.activeFocus);
            text.selectAll();
            keyClick(Qt.Key_Delete);
            keyClick("1");
            keyClick("7");
            compare(text.text, "17");
            keyClick("x");
            compare(text.text, "17x");
            compare(Rig.pinGpios(form), [0, 17, 0, 0]);
            mouseClick(item(pinRows(list)[0], "pinDelete"));
            tryVerify(() => add.enabled);
            tryVerify(() => pinRows(list).length === 3);
            compare(Rig.pinGpios(form), [17, 0, 0]);
            // The rows are made again, and show the pins as the form holds them.
            tryCompare(item(item(pinRows(list)[0], "pinGpio"), "inputField"), "text", "17");
        }

        function pinRows(from) {
            const out = [];
            const walk = node => {
                for (let i = 0; i < node.children.length; ++i) {
                    const child = node.children[i];
                    if (child.objectName === "pinRow" && child.visible)
                        out.push(child);
                    walk(child);
                }
            };
            walk(from);
            return out;
        }

        function test_n_routesOpenTheEditor() {
            testRouter.go("/settings/lora");
            const view = createTemporaryObject(stackComponent, root);
            tryVerify(() => findChild(view, "page:/settings/lora") !== null);
            const shown = findChild(view, "page:/settings/lora");
            const editor = item(shown, "configSectionPage");
            compare(editor.section, "loraSpec");
            tryCompare(item(editor, "pageTitle"), "text", "Настройка LoRa");
            tryVerify(() => editor.model.showsForm, 10000);
            const back = item(editor, "appBarBack");
            verify(back.visible);
            compare(back.tip, "Назад");
            mouseClick(back);
            tryCompare(testRouter, "location", "/settings");

            // A module section's route still shows that its editor is not there yet.
            testRouter.go("/settings/mqtt");
            tryVerify(() => findChild(view, "page:/settings/mqtt") !== null);
            const module = item(findChild(view, "page:/settings/mqtt"), "configSectionPage");
            const unknown = item(module, "sectionUnknown");
            verify(unknown.visible);
            compare(item(unknown, "emptyText").text, "Экран «mqttSpec» ещё не готов.");
        }

        function test_z_inputBlockedWhileTheRadioIsAway() {
            const lora = formPage("loraSpec");
            Rig.loseRadio();
            tryVerify(() => !Rig.linkReady(), 10000);
            tryVerify(() => item(lora, "formInputBlocker").visible, 5000);
            const power = input(lora, "txPower");
            const before = power.text;
            click(lora, power);
            keyClick("9");
            compare(power.text, before);
            verify(power.readOnly);
        }
    }
}
