import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The connection page driven like a user: typing, clicking and reading what it shows. The
// cases run in name order and share one container, so each leaves the link idle.
Item {
    id: root
    width: 480
    height: 1400

    Component {
        id: pageComponent
        ConnectionPage {
            width: root.width
            height: root.height
        }
    }

    TestCase {
        id: testCase
        name: "ConnectionPage"
        when: windowShown

        property var page: null

        function init() {
            page = createTemporaryObject(pageComponent, root);
            verify(page !== null);
        }

        function item(name, from) {
            const found = findChild(from || page, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        // Every shown delegate called `name`, top to bottom.
        function rows(name) {
            const out = [];
            const walk = item => {
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i];
                    if (child.objectName === name && child.visible)
                        out.push(child);
                    walk(child);
                }
            };
            walk(page);
            return out.sort((a, b) => a.mapToItem(page, 0, 0).y - b.mapToItem(page, 0, 0).y);
        }

        function show(target) {
            const flick = item("pageFlick");
            const y = target.mapToItem(flick.contentItem, 0, 0).y;
            flick.contentY = Math.max(0, Math.min(y - 40, flick.contentHeight - flick.height));
            wait(0);
        }

        function click(target) {
            show(target);
            mouseClick(target);
        }

        function typeText(field, text) {
            show(field);
            mouseClick(field);
            field.selectAll();
            keyClick(Qt.Key_Delete);
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i]);
        }

        function disconnectIfNeeded() {
            if (page.model.canDisconnect) {
                click(item("disconnectButton"));
                tryCompare(page.model, "stateName", "idle", 10000);
            }
        }

        function test_a_neverConnected() {
            compare(item("statusTitle").text, "не подключено");
            verify(!item("statusSubtitle").visible);
            verify(!item("connectButton").visible);
            verify(!item("disconnectButton").visible);
            verify(!item("metricsRow").visible);
            verify(!item("statsGrid").visible);
            verify(!item("autoReconnectRow").visible);
            verify(item("recentEmpty").visible);
            tryCompare(item("serialRowHead"), "title", "Портов: 1");
        }

        function test_b_tcpConnectWalksToReady() {
            const states = [];
            page.model.statusChanged.connect(() => {
                if (states[states.length - 1] !== page.model.stateName)
                    states.push(page.model.stateName);
            });
            typeText(item("hostField"), Rig.radioAddress);
            click(item("hostConnectButton"));
            tryCompare(page.model, "stateName", "ready", 10000);
            verify(states.indexOf("connecting") >= 0, states);
            verify(states.indexOf("configuring") > states.indexOf("connecting"), states);
            verify(states.indexOf("loadingNodes") > states.indexOf("configuring"), states);
            compare(item("statusTitle").text, "TCP " + Rig.radioAddress);
            tryCompare(item("statusSubtitle"), "text", "!1234abcd · на связи");
            verify(item("disconnectButton").visible);
            verify(item("metricsRow").visible);
            tryVerify(() => item("statsGrid").visible);
            tryVerify(() => rows("recentRow").length === 1, 5000);
            compare(rows("recentRow")[0].title, Rig.radioAddress);
            compare(rows("recentRow")[0].subtitle, "TCP\n!1234abcd");
            verify(!item("recentEmpty").visible);
            compare(item("hostField").text, Rig.radioAddress);

            click(item("disconnectButton"));
            tryCompare(page.model, "stateName", "idle", 10000);
            compare(item("statusSubtitle").text, "не подключено");
            verify(item("connectButton").visible);
            verify(!item("disconnectButton").visible);
        }

        function test_c_switchesWriteTheirSettings() {
            const autoConnect = item("autoConnectSwitch");
            verify(autoConnect.checked);
            click(autoConnect);
            tryVerify(() => Rig.setting("connection.autoConnect") === "false");
            tryCompare(autoConnect, "checked", false);
            click(autoConnect);
            tryVerify(() => Rig.setting("connection.autoConnect") === "true");

            const autoReconnect = item("autoReconnectSwitch");
            verify(autoReconnect.checked);
            click(autoReconnect);
            tryVerify(() => Rig.setting("connection.autoReconnect") === "false");
            verify(!autoReconnect.checked);
            click(autoReconnect);
            tryVerify(() => Rig.setting("connection.autoReconnect") === "true");
        }

        function test_d_recentRowConnectsAgain() {
            tryVerify(() => rows("recentRow").length === 1, 5000);
            click(rows("recentRow")[0]);
            tryCompare(page.model, "stateName", "ready", 10000);
            disconnectIfNeeded();
        }

        function test_e_serialPortOverAPseudoTerminal() {
            tryVerify(() => rows("serialRow").length === 1);
            const row = rows("serialRow")[0];
            compare(row.title, "Кабель");
            click(row);
            tryVerify(() => Rig.serialWoken(), 5000);
            tryCompare(page.model, "stateName", "configuring", 5000);
            compare(item("statusTitle").text, "USB Кабель");
            disconnectIfNeeded();
        }

        function test_f_discoveryThroughAvahi() {
            if (!Rig.hasSystemBus)
                skip("no private system bus with avahi-daemon");
            verify(Rig.publishRadio());
            click(item("netToggle"));
            tryCompare(page.model, "discovering", true);
            compare(item("netRowHead").title, "Идёт поиск в сети…");
            compare(item("netToggle").text, "Стоп");
            // The row may first carry the host name and gain its address once it is resolved.
            tryVerify(() => rows("netRow").some(
                r => r.title === "QTST_abcd" && r.subtitle === Rig.radioAddress), 15000);
            const row = rows("netRow").find(r => r.title === "QTST_abcd");
            click(row);
            tryCompare(page.model, "stateName", "ready", 10000);
            compare(page.model.discovering, false);
            verify(rows("netRow").length >= 1);
            compare(item("statusTitle").text, "TCP QTST_abcd");
            disconnectIfNeeded();
        }

        function test_g_bluetoothThroughTheBlueZStandIn() {
            if (!Rig.hasSystemBus)
                skip("no private system bus with the BlueZ stand-in");
            const address = Rig.addBleRadio();
            click(item("scanToggle"));
            tryCompare(page.model, "scanning", true, 5000);
            compare(item("scanRowHead").title, "Идёт поиск нод…");
            // The stand-in may still hold a radio of the same name that another test process
            // added (a run before on the same bus): this one is the row with its own address.
            const ours = r => r.subtitle.startsWith(address + " · RSSI ");
            tryVerify(() => rows("bleRow").some(ours), 10000);
            compare(rows("bleRow").find(ours).title, "Meshtastic_q001");
            compare(item("scanError").text, "");
            click(item("scanToggle"));
            tryCompare(page.model, "scanning", false);
            verify(rows("bleRow").length >= 1);
        }

        function test_h_markupAndEmptyHosts() {
            typeText(item("hostField"), "");
            click(item("hostConnectButton"));
            wait(50);
            const before = item("statusTitle").text;
            compare(before.startsWith("TCP ") || before.startsWith("USB "), true);
            typeText(item("hostField"), "<b>x</b>");
            click(item("hostConnectButton"));
            tryCompare(item("statusTitle"), "text", "TCP <b>x</b>:4403");
            compare(item("statusTitle").textFormat, Text.PlainText);
            tryVerify(() => page.model.stateName === "waitingReconnect" || page.model.stateName === "idle", 10000);
            disconnectIfNeeded();
        }

        // The recent row's forget button draws the cross, not the word "close" in the style's
        // capitals, and forgets only that row.
        function test_h2_forgetButtonShowsItsIconAndForgets() {
            tryVerify(() => rows("recentRow").length >= 1, 5000);
            const before = rows("recentRow").length;
            const button = item("forgetButton", rows("recentRow")[0]);
            const glyph = item("iconButtonGlyph", button);
            compare(glyph.text, "close");
            compare(glyph.font.family, Theme.iconFont);
            compare(glyph.font.capitalization, Font.MixedCase);
            verify(glyph.contentWidth > 0 && glyph.contentWidth <= glyph.font.pixelSize * 1.1,
                   glyph.contentWidth);
            compare(button.text, "");
            compare(button.Accessible.name, "Забыть");
            click(button);
            tryVerify(() => rows("recentRow").length === before - 1, 5000);
            verify(item("autoConnectRow").visible);
        }

        function test_i_journalRow() {
            const spy = createTemporaryObject(signalSpyComponent, testCase, {
                target: page, signalName: "journalRequested" });
            click(item("journalRow"));
            compare(spy.count, 1);
            compare(spy.signalArguments[0][0], "/connection/journal");
        }
    }

    Component {
        id: signalSpyComponent
        SignalSpy {}
    }
}
