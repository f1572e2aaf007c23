import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The section editor driven like a user: numbers typed key by key, choices picked from their
// drop-downs, switches flipped, dialogs answered, forms saved to the fake radio, the device and
// the module sections with the elements below their forms. The cases run in name order and
// share one container and radio: the first opens a page before any radio is connected, the last
// loses the radio.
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

            // A module section's route opens its editor too.
            testRouter.go("/settings/mqtt");
            tryVerify(() => findChild(view, "page:/settings/mqtt") !== null);
            const module = item(findChild(view, "page:/settings/mqtt"), "configSectionPage");
            compare(module.section, "mqttSpec");
            verify(!item(module, "sectionUnknown").visible);
            tryVerify(() => module.model.showsForm, 10000);

            // A section description name the editor does not know.
            const unknownPage = page("noSuchSpec");
            const unknown = item(unknownPage, "sectionUnknown");
            verify(unknown.visible);
            compare(item(unknown, "emptyText").text, "Экран «noSuchSpec» ещё не готов.");
        }

        // The shown field rows of a page, in order.
        function shownFields(from) {
            const out = [];
            const walk = node => {
                for (let i = 0; i < node.children.length; ++i) {
                    const child = node.children[i];
                    if (!child.visible)
                        continue;
                    if (child.objectName.startsWith("field:"))
                        out.push(child);
                    else
                        walk(child);
                }
            };
            walk(item(from, "settingsFormView"));
            return out;
        }

        // The footer element `id` of a page, or null.
        function extra(from, id) {
            return findChild(item(from, "sectionFooter"), "extra:" + id);
        }

        function warningOf(from, id) {
            const found = extra(from, id);
            return found ? item(found, "warningText").text : "";
        }

        // Flips the switch of the field `key`.
        function flip(from, key) {
            click(from, item(field(from, key), "fieldSwitch"));
        }

        // The TAK page: numbers no list knows shown by their number and kept when the other
        // field is saved; the role warning follows the own node's role and blocks nothing.
        function test_o_takNumbersAndRoleWarning() {
            const warning = "These settings only apply when the device role is TAK or TAK Tracker.";
            const tak = formPage("takSpec");
            compare(item(field(tak, "team"), "choiceBox").displayText, "20");
            compare(item(field(tak, "role"), "choiceBox").displayText, "99");
            compare(field(tak, "team").label, "Team");
            compare(field(tak, "role").label, "Роль");
            verify(field(tak, "team").help.startsWith("These values are included in TAK position"));
            verify(findChild(tak, "formGroup:Identity") !== null);

            const roleCases = [ { role: 0, warned: true }, { role: 7, warned: false },
                                { role: 10, warned: false }, { role: 0, warned: true } ];
            for (const c of roleCases) {
                Rig.reportOwnRole(c.role);
                tryVerify(() => warningOf(tak, "takRole") === (c.warned ? warning : ""), 5000,
                          "role " + c.role);
            }

            pick(tak, "role", "HQ");
            const sent = Rig.setModuleConfigs().length;
            compare(save(tak, true), "Сохранить настройки TAK?");
            tryVerify(() => !tak.model.form.dirty, 10000);
            compare(Rig.setModuleConfigs().slice(sent), ["tak"]);
            tryVerify(() => Rig.cachedModule("tak").role === 3, 5000);
            compare(Rig.cachedModule("tak").team, 20);
            compare(item(field(tak, "team"), "choiceBox").displayText, "20");
        }

        // Below firmware 2.8 the traffic-management page shows the warning alone: no fields and
        // no save button; from 2.8 the fields and no warning.
        function test_p_trafficManagementFirmwareGate() {
            const warning = "Настройки управления движением в этом приложении — по схеме прошивки "
                          + "2.8. Обновите прошивку ноды.";
            const gateCases = [ { firmware: "2.5.0", fields: false }, { firmware: "", fields: false },
                                { firmware: "2.8.0", fields: true } ];
            for (const c of gateCases) {
                Rig.reportFirmware(c.firmware);
                tryVerify(() => Rig.storedFirmware() === c.firmware, 5000);
                // a page builds its form once, from the record it reads when it opens
                tryVerify(() => Rig.seenFirmware() === c.firmware, 5000);
                const traffic = page("trafficManagementSpec");
                tryVerify(() => traffic.model.showsForm, 10000);
                if (c.fields) {
                    tryVerify(() => findChild(traffic, "field:on") !== null);
                    compare(warningOf(traffic, "firmware"), "");
                    compare(shownFields(traffic)[0].label, "Включен");
                } else {
                    tryCompare(item(extra(traffic, "firmware"), "warningText"), "text", warning);
                    compare(shownFields(traffic).length, 0);
                }
                verify(!item(traffic, "saveButton").visible);
            }
        }

        // The MQTT footer: the duty-cycle warning of the stored region only, the proxy card's
        // slot while the form has the module and the proxy on (gone at once when one is switched
        // off), the channel note; markup in the stored texts shown as it is.
        function test_q_mqttFooter() {
            const dutyCycle = "В вашем регионе действует режим работы 10%. Не рекомендуется "
                            + "использовать MQTT, если у вас ограничен режим работы, так как "
                            + "дополнительный трафик быстро перегрузит вашу сеть LoRa.";
            Rig.reportRegion(3);
            const mqtt = formPage("mqttSpec");
            tryVerify(() => warningOf(mqtt, "dutyCycle") === dutyCycle, 5000);
            verify(extra(mqtt, "mqttProxyCard") !== null);
            compare(item(extra(mqtt, "channelNote"), "noteText").text,
                    "Для всей функциональности MQTT, кроме отчета карты, вы также должны настроить "
                    + "восходящую и нисходящую связь для каждого канала, который хотите мостить "
                    + "через MQTT.");
            compare(input(mqtt, "address").text, "<b>127.0.0.1</b>");
            compare(input(mqtt, "root").text, "<i>msh</i>");

            // The MQTT form does not move the warning; the stored region does.
            flip(mqtt, "jsonEnabled");
            compare(warningOf(mqtt, "dutyCycle"), dutyCycle);
            Rig.reportRegion(1);
            tryVerify(() => extra(mqtt, "dutyCycle") === null, 5000);
            flip(mqtt, "jsonEnabled");
            verify(extra(mqtt, "dutyCycle") === null);

            flip(mqtt, "proxyToClientEnabled");
            compare(mqtt.model.form.value("proxyToClientEnabled"), false);
            compare(extra(mqtt, "mqttProxyCard"), null);
            verify(item(mqtt, "saveButton").visible);
            flip(mqtt, "proxyToClientEnabled");
            verify(extra(mqtt, "mqttProxyCard") !== null);
            flip(mqtt, "enabled");
            compare(extra(mqtt, "mqttProxyCard"), null);
            verify(extra(mqtt, "channelNote") !== null);
            compare(Rig.setModuleConfigs().filter(s => s === "mqtt"), []);
            Rig.reportRegion(3);
        }

        // The range test warning follows the stored primary channel's key.
        function test_r_rangeTestWarning() {
            const warning = "Range test requires an encrypted private channel. The primary channel "
                          + "on this node is using a default or empty key.";
            const range = formPage("rangeTestSpec");
            const keyCases = [ { bytes: 1, warned: true }, { bytes: 32, warned: false },
                               { bytes: 1, warned: true } ];
            for (const c of keyCases) {
                Rig.reportPrimaryKey(c.bytes);
                tryVerify(() => warningOf(range, "encryptedChannel") === (c.warned ? warning : ""),
                          5000, c.bytes + " bytes");
            }
        }

        // The colour sample follows the colour fields as they are typed, before any save.
        function test_s_colourSample() {
            const lighting = formPage("ambientLightingSpec");
            const sample = extra(lighting, "colorSample");
            verify(sample !== null);
            const card = item(sample, "colorSampleCard");
            compare(card.title, "Образец цвета");
            const box = item(sample, "colorSampleBox");
            compare(box.height, 40);
            compare(box.radius, 8);
            compare(box.border.width, 1);
            verify(Qt.colorEqual(box.border.color, Theme.colors.outline));
            compare(box.width, card.width - 32);
            verify(Qt.colorEqual(box.color, "#000000"));

            typeInto(lighting, input(lighting, "red"), "255");
            typeInto(lighting, input(lighting, "green"), "128");
            typeInto(lighting, input(lighting, "blue"), "0");
            verify(Qt.colorEqual(box.color, "#ff8000"), box.color);
            verify(item(lighting, "saveButton").visible);
        }

        // The store-and-forward note comes with the module and server switches and goes with
        // either.
        function test_t_storeForwardNote() {
            const note = "Серверы сохранения и пересылки требуют устройство ESP32 с PSRAM или Linux "
                       + "Native.";
            const storeForward = formPage("storeForwardSpec");
            compare(extra(storeForward, "serverNote"), null);
            flip(storeForward, "enabled");
            tryVerify(() => findChild(storeForward, "field:isServer") !== null);
            compare(extra(storeForward, "serverNote"), null);
            flip(storeForward, "isServer");
            compare(warningOf(storeForward, "serverNote"), note);
            flip(storeForward, "enabled");
            compare(extra(storeForward, "serverNote"), null);
        }

        // Every module route: its title, its first field, the question of its save, and a save
        // that sends a set-module-config of that variant only and rewrites its "module." row.
        function test_u_everyModuleRouteSaves() {
            Rig.reportPrimaryKey(32);
            Rig.reportFirmware("2.8.0");
            tryVerify(() => Rig.storedFirmware() === "2.8.0", 5000);
            const routeCases = [
                { route: "serial", section: "serial", title: "Настройка последовательного порта",
                  label: "COM-порт включен", confirm: "Сохранить настройки последовательного порта?",
                  flip: ["enabled"], cached: { enabled: true } },
                { route: "external-notification", section: "externalNotification",
                  title: "Настройка внешних уведомлений", label: "Внешние уведомления включены",
                  confirm: "Сохранить настройки внешних уведомлений?", flip: ["enabled"],
                  cached: { enabled: true } },
                { route: "store-forward", section: "storeForward",
                  title: "Настройка сохранения и пересылки", label: "Store & Forward включена",
                  confirm: "Сохранить настройки Store & Forward?", flip: ["enabled"],
                  cached: { enabled: true } },
                { route: "range-test", section: "rangeTest", title: "Настройка теста дальности",
                  label: "Проверка дальности включена",
                  confirm: "Сохранить настройки теста дальности?", flip: ["enabled"],
                  cached: { enabled: true } },
                { route: "telemetry", section: "telemetry", title: "Настройки телеметрии",
                  label: "Показатели широковещательного устройства",
                  confirm: "Сохранить настройки телеметрии?",
                  flip: ["environmentMeasurementEnabled"],
                  cached: { environmentMeasurementEnabled: true } },
                { route: "canned-messages", section: "cannedMessage",
                  title: "Конфигурация сохраненных сообщений", label: "Отправить колокол",
                  confirm: "Сохранить настройки сохраненных сообщений?", flip: ["sendBell"],
                  cached: { sendBell: true } },
                { route: "audio", section: "audio", title: "Настройка звука",
                  label: "CODEC 2 включен", confirm: "Сохранить настройки звука?",
                  flip: ["codec2Enabled"], cached: { codec2Enabled: true } },
                { route: "remote-hardware", section: "remoteHardware",
                  title: "Удаленное устройство", label: "Удаленное оборудование включено",
                  confirm: "Сохранить настройки удаленного оборудования?", flip: ["enabled"],
                  cached: { enabled: true } },
                { route: "neighbor-info", section: "neighborInfo", title: "Настройки соседей",
                  label: "Информация о соседях включена",
                  confirm: "Сохранить настройки информации о соседях?", flip: ["enabled"],
                  cached: { enabled: true } },
                { route: "ambient-lighting", section: "ambientLighting",
                  title: "Настройка окружающего освещения", label: "Состояние LED",
                  confirm: "Сохранить настройки окружающего освещения?", flip: ["ledState"],
                  cached: { ledState: true } },
                { route: "detection-sensor", section: "detectionSensor",
                  title: "Настройка датчика обнаружения", label: "Датчик определения включен",
                  confirm: "Сохранить настройки датчика обнаружения?", flip: ["enabled"],
                  cached: { enabled: true } },
                { route: "pax-counter", section: "paxcounter", title: "Настройка счетчика прохожих",
                  label: "PAX Counter Enabled", confirm: "Сохранить настройки счетчика прохожих?",
                  flip: ["enabled"], cached: { enabled: true } },
                { route: "tak", section: "tak", title: "Настройка TAK", label: "Team",
                  confirm: "Сохранить настройки TAK?", pick: ["role", "Team Lead"],
                  cached: { role: 2, team: 20 } },
                { route: "traffic-management", section: "trafficManagement",
                  title: "Настройка управления движением", label: "Включен",
                  confirm: "Сохранить настройки управления движением?",
                  flip: ["on", "positionDedup"], cached: { positionMinIntervalSecs: 18000 } },
                { route: "mqtt", section: "mqtt", title: "Настройка MQTT", label: "MQTT включен",
                  confirm: "Сохранить настройки MQTT?", flip: ["jsonEnabled"],
                  cached: { jsonEnabled: true } },
            ];
            const view = createTemporaryObject(stackComponent, root);
            for (const c of routeCases) {
                const location = "/settings/" + c.route;
                testRouter.go(location);
                tryVerify(() => findChild(view, "page:" + location) !== null, 5000, location);
                const editor = item(findChild(view, "page:" + location), "configSectionPage");
                tryCompare(item(editor, "pageTitle"), "text", c.title);
                tryVerify(() => editor.model.showsForm, 10000, location);
                tryVerify(() => shownFields(editor).length > 0, 5000, location);
                compare(shownFields(editor)[0].label, c.label, location);

                for (const key of c.flip ?? [])
                    flip(editor, key);
                if (c.pick)
                    pick(editor, c.pick[0], c.pick[1]);
                const sent = Rig.setModuleConfigs().length;
                compare(save(editor, true), c.confirm, location);
                tryVerify(() => !editor.model.form.dirty, 10000, location);
                verify(!item(editor, "saveError").visible, location);
                compare(Rig.setModuleConfigs().slice(sent), [c.section], location);
                for (const key in c.cached)
                    tryVerify(() => Rig.cachedModule(c.section)[key] === c.cached[key], 5000,
                              location + " " + key);
            }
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
