import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The MQTT proxy card hosted alone, as the MQTT section hosts it, over the radio whose stored MQTT
// module hands its traffic to a client on the private mosquitto.
Item {
    id: root
    width: 700
    height: 600

    Component {
        id: cardComponent
        MqttProxyCard {
            width: root.width
        }
    }

    TestCase {
        name: "MqttProxyCard"
        when: windowShown

        function initTestCase() {
            Rig.connectRadio();
            tryVerify(() => Rig.radioReady(), 15000, "the radio did not get ready");
        }

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        function subtitleOf(row) {
            return item(row, "tileSubtitle");
        }

        function test_1_storedModuleOffShowsOnlyTheNote() {
            const card = createTemporaryObject(cardComponent, root, { wanted: false });
            const note = item(card, "mqttProxyNote");
            verify(note.visible);
            compare(item(note, "warningText").text,
                    "Сохраните настройки: прокси подключится, когда клиент-прокси будет включён в ноде.");
            verify(!item(card, "mqttProxyRow").visible);
            verify(!item(card, "mqttTrafficRow").visible);
        }

        function test_2_statusAndTrafficFollowTheProxyAndTheSwitch() {
            const card = createTemporaryObject(cardComponent, root, { wanted: true });
            const row = item(card, "mqttProxyRow");
            const traffic = item(card, "mqttTrafficRow");
            const toggle = item(card, "mqttProxySwitch");
            verify(!item(card, "mqttProxyNote").visible);
            verify(row.visible);
            // No setting stored: on.
            compare(Rig.proxyLocalSetting(), "none");
            verify(toggle.checked);

            tryCompare(subtitleOf(row), "text", "Подключено", 10000);
            compare(subtitleOf(row).color, Theme.colors.primary);
            verify(traffic.visible);
            compare(subtitleOf(traffic).text, "В брокер: 0 · в ноду: 0 · отброшено: 0");

            // The counters move (they are told at most once a second).
            Rig.radioPublishes();
            Rig.radioPublishes();
            tryVerify(() => {
                Rig.advance(1000);
                return subtitleOf(traffic).text === "В брокер: 2 · в ноду: 0 · отброшено: 0";
            }, 10000, subtitleOf(traffic).text);

            // The broker goes away: the proxy says it is trying again, in the error colour.
            Rig.stopBroker();
            tryVerify(() => subtitleOf(row).text.startsWith("Восстановление (попытка "), 10000,
                      subtitleOf(row).text);
            verify(/^Восстановление \(попытка \d+\) — .+/.test(subtitleOf(row).text),
                   subtitleOf(row).text);
            compare(subtitleOf(row).color, Theme.colors.error);
            verify(!traffic.visible);

            verify(Rig.startBroker());
            tryVerify(() => {
                Rig.advance(1000);
                return subtitleOf(row).text === "Подключено";
            }, 20000, subtitleOf(row).text);
            verify(traffic.visible);

            // Off: status and traffic go at once, and "false" is stored.
            mouseClick(toggle);
            verify(!toggle.checked);
            verify(!subtitleOf(row).visible);
            verify(!traffic.visible);
            tryVerify(() => Rig.proxyLocalSetting() === "false");
            wait(100);
            verify(!toggle.checked);

            mouseClick(toggle);
            verify(toggle.checked);
            tryVerify(() => Rig.proxyLocalSetting() === "true");
            tryCompare(subtitleOf(row), "text", "Подключено", 10000);
        }
    }
}
