import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The module section pages show the section extras in their slots: the ringtone and the canned
// messages tiles, and the MQTT proxy card told that the stored module wants the proxy.
Item {
    id: root
    width: 900
    height: 1400

    readonly property AppRouter router: Rig.router()

    RouteStackView {
        id: stackView
        anchors.fill: parent
        router: root.router
        stack: root.router.branchStack(4)
    }

    TestCase {
        name: "ModuleSlots"
        when: windowShown

        function initTestCase() {
            Rig.connectRadio();
            tryVerify(() => Rig.radioReady(), 15000, "the radio did not get ready");
        }

        // The component in the slot `extraId` of the page at `location`.
        function slotted(location, extraId, name) {
            root.router.go(location);
            let found = null;
            tryVerify(() => {
                const slot = findChild(stackView, "extra:" + extraId);
                found = slot ? findChild(slot, name) : null;
                return found !== null && found.visible;
            }, 10000, "no " + name + " on " + location);
            return found;
        }

        function test_textTilesAndProxyCard() {
            const ringtone = slotted("/settings/external-notification", "ringtoneTile",
                                     "nodeTextTile");
            compare(ringtone.model.textKey, "ringtone");
            compare(ringtone.model.label, "Рингтон");

            const canned = slotted("/settings/canned-messages", "cannedMessagesTile",
                                   "nodeTextTile");
            compare(canned.model.textKey, "cannedMessages");
            compare(canned.model.label, "Сообщения");

            const card = slotted("/settings/mqtt", "mqttProxyCard", "mqttProxyCard");
            verify(card.model.wanted);
            verify(!findChild(card, "mqttProxyNote").visible);
            verify(findChild(card, "mqttProxyRow").visible);
        }
    }
}
