import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// One node's page driven like a user: its cards, copies and the map hand-off without a radio,
// the note, then the commands against the fake radio (traceroute, favourite, position exchange,
// delete), the own page and the page behind the route. The cases run in name order and share
// one container and radio.
Item {
    id: root
    width: 900
    height: 2400

    AppRouter {
        id: testRouter
    }

    Component {
        id: pageComponent
        NodeDetailPage {
            router: testRouter
            width: root.width
            height: root.height
        }
    }

    Component {
        id: routePageComponent
        RoutePage {
            router: testRouter
            width: root.width
            height: root.height
        }
    }

    TestCase {
        id: testCase
        name: "NodeDetailPage"
        when: windowShown

        function page(num) {
            const created = createTemporaryObject(pageComponent, root, { nodeNum: num });
            verify(created !== null);
            return created;
        }

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        // The first visible item called `name` under `from`.
        function shown(from, name) {
            const walk = node => {
                for (let i = 0; i < node.children.length; ++i) {
                    const child = node.children[i];
                    if (child.objectName === name && child.visible)
                        return child;
                    const inner = walk(child);
                    if (inner)
                        return inner;
                }
                return null;
            };
            return walk(from);
        }

        // Scrolls the page's body to `target`, then taps it.
        function tapIn(detail, target) {
            tryVerify(() => target.visible && target.width > 0 && target.height > 0, 5000,
                      "not shown: " + target.objectName);
            const body = item(detail, "nodeDetailBody");
            const y = target.mapToItem(body.contentItem, 0, 0).y;
            body.contentY = Math.max(0, Math.min(y - 40, body.contentHeight - body.height));
            wait(20);
            mouseClick(target);
        }

        function detailValue(detail, label) {
            const items = detail.model.details;
            for (let i = 0; i < items.length; ++i) {
                if (items[i].label === label)
                    return items[i].value;
            }
            return undefined;
        }

        function switchOf(detail, name) {
            return findChild(item(detail, name), "switchControl");
        }

        function test_a_cardsOfAStoredNode() {
            Rig.clearToasts();
            Rig.storeNode({ num: 500, name: "<b>Жир</b> & co", short: "", key: true, hops: 0,
                            battery: 101, voltage: 4.1, snr: 6.25, lat: 55.75, lon: 37.61,
                            alt: 140, mqtt: true });
            const detail = page(500);
            tryVerify(() => detail.model.found, 5000);

            const name = item(detail, "headerName");
            compare(name.text, "<b>Жир</b> & co");
            compare(name.textFormat, Text.PlainText);
            compare(item(detail, "headerId").text, "  !000001f4");
            verify(item(detail, "headerFacts").text.endsWith("напрямую · MQTT"));
            compare(item(detail, "pageTitle").text, "<b>Жир</b> & co");

            compare(detailValue(detail, "Батарея"), "от сети, 4.10 В");
            compare(detailValue(detail, "SNR"), "6.3 дБ, хороший");
            compare(detailValue(detail, "Хопов"), "0");
            compare(detailValue(detail, "Шифрование"), "PKI");

            compare(item(detail, "positionTile").title, "55.75000, 37.61000");
            compare(item(detail, "positionTile").subtitle, "высота 140 м");
            verify(!item(detail, "ownDistanceTile").visible);
            const map = item(detail, "positionMap");
            compare(map.zoom, 13);
            verify(!map.interactive);
            compare(map.height, 160);

            // No radio: requests and the favourite switch are off, ignoring works, no delete.
            verify(!item(detail, "actionTraceroute").active);
            verify(!item(detail, "actionNodeInfo").active);
            verify(!item(detail, "actionExchangePosition").active);
            verify(!switchOf(detail, "switchFavorite").enabled);
            verify(switchOf(detail, "switchIgnore").enabled);
            verify(item(detail, "actionWrite").visible);
            verify(!item(detail, "deleteNodeButton").visible);
        }

        function test_b_copiesAndTheMapHandOff() {
            const detail = page(500);
            tryVerify(() => detail.model.found, 5000);
            // Contact links need a web address; the tests' build names none.
            verify(!item(detail, "actionShareContact").visible);
            detail.model.siteAddress = "https://mesh.example";

            tapIn(detail, item(detail, "copyKey"));
            compare(Rig.clipboard(), Qt.btoa("k".repeat(32)));
            compare(Rig.newestToast(), "Ключ скопирован");

            tapIn(detail, item(detail, "copyCoordinates"));
            compare(Rig.clipboard(), "55.75000, 37.61000");
            compare(Rig.newestToast(), "Координаты скопированы");

            tapIn(detail, item(detail, "openInMaps"));
            compare(Rig.openedLinks(), ["geo:55.75,37.61"]);

            tapIn(detail, item(detail, "actionShareContact"));
            const dialog = item(detail, "contactQrDialog");
            tryVerify(() => dialog.opened);
            compare(dialog.title, "<b>Жир</b> & co");
            compare(dialog.header.objectName, "contactQrTitle");
            compare(dialog.header.textFormat, Text.PlainText);
            compare(item(dialog.contentItem, "contactQrCode").size, 244);
            mouseClick(item(dialog.footer, "contactQrCopy"));
            compare(Rig.newestToast(), "Ссылка скопирована");
            verify(Rig.clipboard().length > 0);
            verify(dialog.opened);
            mouseClick(item(dialog.footer, "contactQrClose"));
            tryVerify(() => !dialog.visible);
        }

        function test_c_ignoringWithoutARadio() {
            Rig.storeNode({ num: 501, name: "Шумная" });
            const detail = page(501);
            tryVerify(() => detail.model.found, 5000);
            Rig.takePackets();
            // A node without a key and without a conversation: nothing to write, no contact.
            verify(!item(detail, "actionWrite").visible);
            verify(!item(detail, "actionShareContact").visible);

            const ignore = switchOf(detail, "switchIgnore");
            verify(!ignore.checked);
            tapIn(detail, ignore);
            tryVerify(() => Rig.newestToast() === "Нода игнорируется", 5000, "toast " + "Нода игнорируется");
            tryVerify(() => ignore.checked, 5000);
            verify(Rig.nodeRow(501).ignored);
            compare(Rig.takePackets(), []);
        }

        function test_d_theNoteIsStoredTrimmed() {
            const detail = page(501);
            tryVerify(() => detail.model.found, 5000);
            const tile = item(detail, "noteTile");
            compare(tile.title, "Добавить заметку");
            compare(tile.subtitle, "Видна только вам");

            const edit = (text, button) => {
                tapIn(detail, tile);
                const dialog = item(detail, "noteDialog");
                tryVerify(() => dialog.opened);
                const field = item(dialog.contentItem, "noteField");
                field.text = text;
                mouseClick(item(dialog.footer, button));
                tryVerify(() => !dialog.visible);
            };
            edit("  у старой мельницы \n", "noteSave");
            tryCompare(tile, "title", "у старой мельницы", 5000);
            compare(tile.subtitle, "");
            compare(Rig.setting("node.note.501"), "у старой мельницы");

            edit("другое", "noteCancel");
            compare(Rig.setting("node.note.501"), "у старой мельницы");

            edit("   ", "noteSave");
            tryCompare(tile, "title", "Добавить заметку", 5000);
            compare(Rig.setting("node.note.501"), "");
        }

        function test_e_notFound() {
            const detail = page(4294967296);
            verify(item(detail, "nodeNotFound").visible);
            compare(item(detail, "nodeNotFound").text, "Нода не найдена");
            verify(!item(detail, "nodeDetailBody").visible);

            // The route's own page has the back button, the list's pane does not.
            testRouter.start("/nodes");
            const routed = createTemporaryObject(routePageComponent, root, {
                pageView: "NodeDetailPage", canGoBack: true,
                pageArguments: { nodeNum: 500, ownPage: true } });
            const routedDetail = item(routed, "nodeDetailPage");
            compare(routedDetail.nodeNum, 500);
            verify(item(routedDetail, "appBarBack").visible);
            verify(!item(page(500), "appBarBack").visible);
        }

        function test_f_commandsThroughTheRadio() {
            Rig.connectRadio();
            tryVerify(() => Rig.radioReady(), 15000);
            Rig.storeNode({ num: 600, name: "Дальняя", key: true, lat: 56.0, lon: 38.0 });
            const detail = page(600);
            tryVerify(() => detail.model.found, 5000);
            tryVerify(() => item(detail, "actionTraceroute").active, 5000);
            Rig.takePackets();
            Rig.clearToasts();

            // Traceroute: a route request wanting an answer, its row stored before it goes out.
            Rig.setPacketAnswer("ack");
            const before = Rig.tracerouteRows();
            tapIn(detail, item(detail, "actionTraceroute"));
            tryVerify(() => Rig.newestToast() === "Трассировка отправлена — ждём ответ", 5000, "toast " + "Трассировка отправлена — ждём ответ");
            compare(Rig.takePackets(), ["TRACEROUTE_APP|600|true|true"]);
            compare(Rig.tracerouteRows(), before + 1);

            // Not acknowledged: the toast says so and the row stays.
            Rig.clearToasts();
            Rig.setPacketAnswer("routingError");
            tapIn(detail, item(detail, "actionTraceroute"));
            tryVerify(() => Rig.newestToast() === "Нода не подтвердила команду", 5000, "toast " + "Нода не подтвердила команду");
            compare(Rig.tracerouteRows(), before + 2);
            Rig.takePackets();

            // Favourite refused: the switch stays off.
            Rig.clearToasts();
            const favorite = switchOf(detail, "switchFavorite");
            verify(favorite.enabled);
            tapIn(detail, favorite);
            tryVerify(() => Rig.newestToast() === "Нода не подтвердила команду", 5000, "toast " + "Нода не подтвердила команду");
            compare(Rig.takePackets(), ["admin|set_favorite_node"]);
            verify(!favorite.checked);
            verify(!Rig.nodeRow(600).favorite);

            // Acknowledged: the row changes, then the switch.
            Rig.clearToasts();
            Rig.setPacketAnswer("ack");
            tapIn(detail, favorite);
            tryVerify(() => Rig.newestToast() === "Добавлено в избранное", 5000, "toast " + "Добавлено в избранное");
            tryVerify(() => favorite.checked, 5000);
            verify(Rig.nodeRow(600).favorite);
            verify(item(detail, "headerStar").visible);
            Rig.takePackets();
        }

        function test_g_positionExchangeNeedsAnOwnPoint() {
            const detail = page(600);
            tryVerify(() => detail.model.found, 5000);
            Rig.storeNode({ num: Rig.ownNum(), name: "Василий", lat: 0, lon: 0 });
            tryVerify(() => detail.model.canSend, 5000);
            wait(200);
            verify(!item(detail, "actionExchangePosition").active);
            verify(!item(detail, "ownDistanceTile").visible);

            Rig.storeNode({ num: Rig.ownNum(), name: "Василий", lat: 55.75, lon: 37.61,
                            key: true });
            tryVerify(() => item(detail, "actionExchangePosition").active, 5000);
            tryVerify(() => item(detail, "ownDistanceTile").visible, 5000);
            verify(item(detail, "ownDistanceText").text.length > 0);

            Rig.clearToasts();
            Rig.takePackets();
            tapIn(detail, item(detail, "actionExchangePosition"));
            tryVerify(() => Rig.newestToast() === "Позиция отправлена — ждём ответную", 5000, "toast " + "Позиция отправлена — ждём ответную");
            compare(Rig.takePackets(), ["POSITION_APP|600|true|true"]);
        }

        function test_h_goToMap() {
            const detail = page(600);
            tryVerify(() => detail.model.found, 5000);
            testRouter.start("/nodes/600");
            tapIn(detail, item(detail, "actionGoToMap"));
            compare(Rig.mapFocus(), 600);
            compare(testRouter.location, "/map");
        }

        function test_i_deleting() {
            Rig.storeNode({ num: 602, name: "Только зеркало", radio: false, mirror: true,
                            firmware: "2.5.0" });
            const mirrorOnly = page(602);
            tryVerify(() => mirrorOnly.model.found, 5000);
            verify(!item(mirrorOnly, "deleteNodeButton").visible);
            verify(!item(mirrorOnly, "actionTraceroute").active);

            const detail = page(600);
            tryVerify(() => item(detail, "deleteNodeButton").visible, 5000);
            const confirm = item(detail, "confirmDialog");
            Rig.takePackets();

            tapIn(detail, item(detail, "deleteButton"));
            tryVerify(() => confirm.opened);
            compare(confirm.title, "Удалить ноду?");
            mouseClick(item(confirm.footer, "confirmCancel"));
            tryVerify(() => !confirm.visible);
            wait(200);
            compare(Rig.takePackets(), []);
            verify(Rig.nodeRow(600).found);

            Rig.clearToasts();
            tapIn(detail, item(detail, "deleteButton"));
            tryVerify(() => confirm.opened);
            mouseClick(item(confirm.footer, "confirmAction"));
            tryVerify(() => Rig.newestToast() === "Нода удалена", 5000, "toast " + "Нода удалена");
            compare(Rig.takePackets(), ["admin|remove_by_nodenum"]);
            tryVerify(() => item(detail, "nodeNotFound").visible, 5000);
            verify(!Rig.nodeRow(600).found);
        }

        function test_j_theOwnPage() {
            const detail = page(Rig.ownNum());
            tryVerify(() => detail.model.found && detail.model.own, 5000);
            verify(item(detail, "ownNodeActionsCard").visible);
            verify(!item(detail, "nodeActionsCard").visible);
            verify(!item(detail, "deleteNodeButton").visible);
            verify(!item(detail, "ownDistanceTile").visible);
            verify(item(detail, "actionBroadcastPosition").active);
            // A keyed own node has a contact link once a web address is known.
            detail.model.siteAddress = "https://mesh.example";
            verify(item(detail, "ownShareContact").visible);

            Rig.clearToasts();
            Rig.takePackets();
            tapIn(detail, item(detail, "actionBroadcastNodeInfo"));
            tryVerify(() => Rig.newestToast() === "NodeInfo отправлена в сеть", 5000, "toast " + "NodeInfo отправлена в сеть");
            compare(Rig.takePackets(), ["NODEINFO_APP|4294967295|false|false"]);
        }

        function test_k_ignoringAfterTheRadioLeft() {
            Rig.disconnectRadio();
            tryVerify(() => Rig.radioDown(), 5000);
            Rig.storeNode({ num: 603, name: "Поздняя" });
            const detail = page(603);
            tryVerify(() => detail.model.found, 5000);
            verify(!item(detail, "actionTraceroute").active);
            verify(!item(detail, "deleteNodeButton").visible);
            Rig.takePackets();
            Rig.clearToasts();
            tapIn(detail, switchOf(detail, "switchIgnore"));
            tryVerify(() => Rig.newestToast() === "Нода игнорируется", 5000, "toast " + "Нода игнорируется");
            verify(Rig.nodeRow(603).ignored);
            compare(Rig.takePackets(), []);
        }
    }
}
