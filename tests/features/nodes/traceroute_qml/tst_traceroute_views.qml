import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The traceroute views driven like a user: the route map's lines and chips, the hop lists, the
// history page, the node page's card, a notification tap and a missing traceroute. The cases run
// in name order and share one container and radio.
Item {
    id: root
    width: 900
    height: 800

    readonly property double own: 0x1234abcd
    readonly property double target: 0x10000001

    AppRouter {
        id: testRouter
    }

    Component {
        id: pageComponent
        TraceroutePage {
            router: testRouter
            width: root.width
            height: root.height
        }
    }

    Component {
        id: logComponent
        TracerouteLogPage {
            router: testRouter
            width: root.width
            height: root.height
        }
    }

    Component {
        id: cardComponent
        Column {
            width: 400
            property alias card: card
            TracerouteCard {
                id: card
                router: testRouter
            }
        }
    }

    Component {
        id: stackComponent
        RouteStackView {
            router: testRouter
            stack: testRouter.rootStack
            width: root.width
            height: root.height
        }
    }

    TestCase {
        id: testCase
        name: "TracerouteViews"
        when: windowShown

        function initTestCase() {
            Rig.connectRadio();
            tryVerify(() => Rig.radioReady(), 10000);
            tryVerify(() => Rig.ownNum() === root.own, 5000);
        }

        function init() {
            testRouter.start("/nodes");
        }

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        // Every visible item called `name` under `from`, top to bottom.
        function all(from, name) {
            const out = [];
            const walk = node => {
                for (let i = 0; i < node.children.length; ++i) {
                    const child = node.children[i];
                    if (child.objectName === name && child.visible)
                        out.push(child);
                    walk(child);
                }
            };
            walk(from);
            const at = item => item.mapToItem(root, 0, 0);
            return out.sort((a, b) => at(a).y - at(b).y || at(a).x - at(b).x);
        }

        function openPage(id) {
            const page = createTemporaryObject(pageComponent, root, { tracerouteId: id });
            verify(page !== null);
            tryCompare(page.model, "found", true, 5000);
            return page;
        }

        function mapOf(page) {
            const map = item(page, "routeMap");
            tryCompare(map, "ready", true, 5000);
            tryCompare(map, "placed", true, 5000);
            return map;
        }

        function centreOf(marker, map) {
            const at = marker.mapToItem(map, marker.width / 2, marker.height / 2);
            return Qt.point(at.x, at.y);
        }

        // Own node and target placed, answered directly both ways: the one pair is used there and
        // back, so two lines in the two colours lie 6 px apart; tiles come from the loopback server.
        function test_1_sharedPairDrawsTwoLinesSixPixelsApart() {
            Rig.storeNode(root.own, "OWN", "Свой узел", 59.94, 30.31);
            Rig.storeNode(root.target, "TGT", "Цель", 60.02, 30.05);
            const id = Rig.storeTrace(root.target, [], [], true, 300);
            const page = openPage(id);
            const map = mapOf(page);
            tryVerify(() => findChild(page, "routeLeg:1") !== null, 5000);
            const there = item(page, "routeLeg:0");
            const back = item(page, "routeLeg:1");
            compare(String(there.color), "#43a047");
            compare(String(back.color), "#1e88e5");
            compare(there.dashPattern.length, 0);
            fuzzyCompare(Rig.lineGap(there, back, map), 6, 0.05);
            // Both chips while the map shows both nodes: the marker layer makes its delegates over
            // the next frames, and only for what is on screen or near it (after the zoom below a
            // node may be neither).
            tryVerify(() => all(page, "routeChip").length === 2, 5000);
            map.zoomBy(1.5);
            fuzzyCompare(Rig.lineGap(there, back, map), 6, 0.05);
            tryVerify(() => item(page, "routeTiles").shownTiles > 0, 5000);
            verify(Rig.tileRequests() > 0);
            compare(item(page, "pageTitle").text, "Цель");
            tryCompare(item(page, "attributionText"), "visible", true);
        }

        // Two relays without positions between placed ends: one dashed leg and a chip
        // "пропущено 2" at its middle.
        function test_2_unplacedRelaysGiveADashedLegAndASkippedChip() {
            const id = Rig.storeTrace(root.target, [0x20000001, 0x20000002], null, true, 200);
            const page = openPage(id);
            const map = mapOf(page);
            tryVerify(() => findChild(page, "routeLeg:0") !== null, 5000);
            verify(findChild(page, "routeLeg:1") === null);
            const leg = item(page, "routeLeg:0");
            compare(leg.dashPattern.length, 2);
            compare(leg.dashPattern[0], 8);
            compare(leg.dashPattern[1], 6);
            tryVerify(() => all(page, "routeSkippedChip").length === 1, 5000);
            const chip = all(page, "routeSkippedChip")[0];
            compare(item(chip, "routeSkippedText").text, "пропущено 2");
            const middle = map.project((59.94 + 60.02) / 2, (30.31 + 30.05) / 2);
            const at = centreOf(chip, map);
            fuzzyCompare(at.x, middle.x, 1);
            fuzzyCompare(at.y, middle.y, 1);
            compare(chip.width, 96);
            compare(chip.height, 18);
            compare(all(page, "hopRow").length, 4);
            compare(item(page, "backHops").visible, false);
        }

        // Only the target has a position: one chip, the map centred on it at zoom 12.
        function test_3_onePlacedNodeCentresAtZoomTwelve() {
            const lone = 0x10000002;
            Rig.storeNode(lone, "LON", "Одиночка", 55.75, 37.62);
            Rig.storeNode(0x20000003, "", "", NaN, NaN);
            // The own node loses its position (0,0 is none).
            Rig.storeNode(root.own, "OWN", "Свой узел", 0, 0);
            const id = Rig.storeTrace(lone, [0x20000003], null, true, 100);
            const page = openPage(id);
            const map = mapOf(page);
            tryVerify(() => all(page, "routeChip").length === 1, 5000);
            compare(map.zoom, 12);
            fuzzyCompare(map.latitude, 55.75, 1e-6);
            fuzzyCompare(map.longitude, 37.62, 1e-6);
            const chip = all(page, "routeChip")[0];
            compare(chip.width, 64);
            compare(chip.height, 22);
            compare(item(chip, "routeChipText").text, "LON");
            verify(Qt.colorEqual(chip.color, Theme.colors.primary));
        }

        // No node of the route has a position: the message instead of the map, and every hop
        // listed with the location-off icon; the relay without a name reads as its node id.
        function test_4_nothingPlacedShowsTheMessageAndEveryHop() {
            const id = Rig.storeTrace(0x20000004, [0x20000003, 0x20000005], [0x20000005], true, 50);
            const page = openPage(id);
            compare(item(page, "routeMap").visible, false);
            compare(item(page, "routeMapNoPoints").visible, true);
            compare(item(item(page, "routeMapNoPoints"), "emptyText").text,
                    "Ни у одной ноды маршрута нет координат");
            waitForRendering(page);
            const rows = all(page, "hopRow");
            compare(rows.length, 4 + 3);
            compare(all(page, "hopUnplaced").length, 7);
            compare(item(rows[1], "hopName").text, "!20000003");
            compare(item(rows[1], "hopSnr").text, "5.0 дБ");
            compare(item(item(page, "forwardHops"), "hopHeader").text, "Маршрут · 2 хопа");
            compare(item(item(page, "backHops"), "hopHeader").text, "Маршрут обратно · 1 хоп");
        }

        // The history of a node with an unanswered and an answered traceroute: two rows, only the
        // answered one opens its traceroute.
        function test_5_logOpensOnlyAnsweredRows() {
            const node = 0x10000005;
            Rig.storeNode(node, "LG", "Журнальная", 59.0, 30.0);
            const answered = Rig.storeTrace(node, [], null, true, 1000);
            const waiting = Rig.storeTrace(node, [], null, false, 500);
            const log = createTemporaryObject(logComponent, root, { nodeNum: node });
            tryCompare(item(log, "tracerouteLogList"), "count", 2, 5000);
            // The list has the rows once its model has them, their delegates only once it has
            // laid them out (at its next polish).
            const names = ["tracerouteLogRow:" + waiting, "tracerouteLogRow:" + answered];
            tryVerify(() => names.every(name => findChild(log, name) !== null), 5000,
                      "the rows were not laid out");
            const rows = names.map(name => item(log, name));
            tryVerify(() => rows[0].mapToItem(log, 0, 0).y < rows[1].mapToItem(log, 0, 0).y, 5000);
            compare(all(log, "tracerouteLogDivider").length, 1);
            verify(rows[0].title.endsWith(" · Журнальная"));
            compare(rows[0].subtitle, "нет ответа");
            compare(rows[0].tappable, false);
            compare(rows[1].subtitle, "туда напрямую");
            compare(rows[1].tappable, true);
            const before = testRouter.location;
            mouseClick(rows[0]);
            compare(testRouter.location, before);
            mouseClick(rows[1]);
            compare(testRouter.location, "/traceroute/" + answered);
        }

        // The card: nothing without traceroutes; with two, the newest row and the history row
        // with the count; the unanswered newest row does not open anything.
        function test_6_cardShowsTheNewestAndTheHistoryRow() {
            const node = 0x10000006;
            const holder = createTemporaryObject(cardComponent, root);
            const card = holder.card;
            card.nodeNum = node;
            wait(100);
            compare(card.visible, false);
            compare(card.height, 0);
            const answered = Rig.storeTrace(node, [], null, true, 1000);
            tryCompare(card, "visible", true, 5000);
            compare(item(card, "tracerouteLogRow").visible, false);
            compare(item(card, "tracerouteStatusIcon").name, "route");
            mouseClick(item(card, "tracerouteNewest"));
            compare(testRouter.location, "/traceroute/" + answered);
            Rig.storeTrace(node, [], null, false, 500);
            tryCompare(item(card, "tracerouteNewest"), "subtitle", "нет ответа", 5000);
            compare(item(card, "tracerouteStatusIcon").name, "signal_cellular_off");
            verify(Qt.colorEqual(item(card, "tracerouteStatusIcon").color, Theme.hintText));
            compare(item(card, "tracerouteNewest").tappable, false);
            const logRow = item(card, "tracerouteLogRow");
            compare(logRow.visible, true);
            compare(logRow.title, "Журнал трассировки маршрута");
            compare(logRow.subtitle, "2");
            mouseClick(logRow);
            compare(testRouter.location, "/node/" + node + "/traceroutes");
        }

        // A notification's tap opens the traceroute's page through the route table.
        function test_7_notificationTapOpensThePage() {
            Rig.storeNode(root.target, "TGT", "Цель", 60.02, 30.05);
            const id = Rig.storeTrace(root.target, [], [], true, 30);
            const stack = createTemporaryObject(stackComponent, root);
            Rig.tapNotification(testRouter, "trace:" + id);
            compare(testRouter.location, "/traceroute/" + id);
            tryVerify(() => findChild(stack, "traceroutePage") !== null, 5000);
            const page = findChild(stack, "traceroutePage");
            tryCompare(page.model, "found", true, 5000);
            compare(item(page, "pageTitle").text, "Цель");
            verify(item(page, "tracerouteHeader").text.indexOf(" · туда напрямую") > 0);
        }

        // A traceroute that does not exist: an empty title and "Трассировка не найдена".
        function test_8_missingTracerouteIsNotFound() {
            const stack = createTemporaryObject(stackComponent, root);
            testRouter.push("/traceroute/999");
            tryVerify(() => findChild(stack, "traceroutePage") !== null, 5000);
            const page = findChild(stack, "traceroutePage");
            wait(200);
            compare(page.model.found, false);
            compare(item(page, "pageTitle").text, "");
            compare(item(page, "tracerouteNotFound").visible, true);
            compare(item(item(page, "tracerouteNotFound"), "emptyText").text, "Трассировка не найдена");
            compare(item(page, "tracerouteBody").visible, false);
        }

        // 250 relays each way with markup in a name: the list scrolls, the map keeps moving.
        function test_9_longRouteScrollsAndTheMapStaysResponsive() {
            Rig.storeNode(0x30000000, "<b>", "<b>жирный</b>", 59.95, 30.2);
            const relays = [];
            for (let i = 0; i < 250; ++i)
                relays.push(0x30000000 + i);
            const id = Rig.storeTrace(root.target, relays, relays.slice().reverse(), true, 20);
            const page = openPage(id);
            const map = mapOf(page);
            const body = item(page, "tracerouteBody");
            tryVerify(() => body.contentHeight > body.height * 4, 5000);
            compare(all(page, "hopRow").length, 504);
            const names = all(page, "hopName");
            compare(names[1].text, "<b>жирный</b>");
            compare(names[1].textFormat, Text.PlainText);
            const zoom = map.zoom;
            map.zoomBy(-1);
            compare(map.zoom, Math.max(map.minimumZoom, zoom - 1));
            body.contentY = body.contentHeight - body.height;
            compare(body.contentY > 0, true);
        }
    }
}
