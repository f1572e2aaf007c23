import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The nodes tab driven like a user: searching, both sheets, selecting rows in a wide window and
// opening nodes in a narrow one. The cases run in name order and share one container and radio.
Item {
    id: root
    width: 1280
    height: 800

    AppRouter {
        id: testRouter
    }

    Component {
        id: pageComponent
        NodesPage {
            router: testRouter
            height: root.height
        }
    }

    // Anything that changes on screen: Qt Quick hovers what moved under a still pointer at the
    // next frame with a change in it.
    Rectangle {
        id: ticker
        width: 1
        height: 1
    }

    Component {
        id: tileComponent
        NodeTile {
            width: 480
            tappable: true
        }
    }

    // The nodes branch as the shell draws it: each page through the route-to-screen table.
    Component {
        id: stackComponent
        RouteStackView {
            router: testRouter
            stack: testRouter.branchStack(1)
            width: root.width
            height: root.height
        }
    }

    TestCase {
        id: testCase
        name: "NodesPage"
        when: windowShown

        function page(width) {
            const created = createTemporaryObject(pageComponent, root,
                                                  { windowWidth: width, width: width });
            verify(created !== null);
            return created;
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

        function titleOf(nodes) {
            return item(nodes, "pageTitle").text;
        }

        function rows(nodes) {
            return item(nodes, "nodeList").count;
        }

        // The open sheet's content after a tap on the app bar button `button`.
        function openSheet(nodes, button, sheetName) {
            mouseClick(item(nodes, button));
            const sheet = findChild(nodes, sheetName);
            verify(sheet !== null);
            tryVerify(() => sheet.opened);
            return sheet;
        }

        function closeSheet(sheet) {
            sheet.close();
            tryVerify(() => !sheet.visible);
        }

        // Taps `target` once it is laid out, scrolling the open sheet holding it to it first.
        function tap(target) {
            tryVerify(() => target.visible && target.width > 0);
            let body = null;
            for (let p = target.parent; p; p = p.parent) {
                if (p.objectName === "sheetBody")
                    body = p;
            }
            if (body) {
                const y = target.mapToItem(body.contentItem, 0, 0).y;
                body.contentY = Math.max(0, Math.min(y - 40, body.contentHeight - body.height));
            }
            mouseClick(target);
        }

        function chip(sheet, name) {
            const found = findChild(sheet.contentItem, name);
            verify(found !== null, "no chip " + name);
            return found;
        }

        function switchOf(sheet, name) {
            const row = findChild(sheet.contentItem, name);
            verify(row !== null, "no switch row " + name);
            return findChild(row, "switchControl");
        }

        function test_a_theRadioFillsTheList() {
            const nodes = page(1280);
            tryVerify(() => item(nodes, "nodesEmpty").visible, 5000);
            compare(item(item(nodes, "nodesEmpty"), "emptyText").text,
                    "Нод пока нет.\nПодключитесь к своей ноде.");
            compare(titleOf(nodes), "Ноды (0)");
            verify(item(nodes, "nodesPlaceholder").visible);

            Rig.connectRadio();
            tryVerify(() => Rig.radioReady(), 10000);
            // The neighbours were heard long ago: only the own node passes "за сутки".
            tryVerify(() => titleOf(nodes) === "Ноды (1 из 31)", 5000);
            const sheet = openSheet(nodes, "filterButton", "nodeFilterSheet");
            tap(chip(sheet, "heardChip4"));
            tryVerify(() => titleOf(nodes) === "Ноды (31)", 5000);
            tryVerify(() => rows(nodes) === 31);
            verify(item(nodes, "filterDot").visible);
            closeSheet(sheet);
        }

        function test_b_searchFollowsTheFieldBothWays() {
            Rig.storeNode({ num: 900, name: "Zebra", agoSeconds: 60 });
            const nodes = page(1280);
            tryVerify(() => rows(nodes) === 32, 5000);
            const field = item(nodes, "nodeSearch");
            compare(field.placeholderText, "Имя или !id");
            verify(!item(nodes, "clearSearch").visible);
            mouseClick(field);
            keyClick(Qt.Key_Z);
            keyClick(Qt.Key_E);
            compare(Rig.query(), "ze");
            // The own node is always listed.
            tryVerify(() => rows(nodes) === 2);
            compare(titleOf(nodes), "Ноды (2 из 32)");
            verify(item(nodes, "clearSearch").visible);

            // The same text set elsewhere leaves the field (and its cursor) alone.
            field.cursorPosition = 1;
            Rig.setQuery("ze");
            compare(field.cursorPosition, 1);
            // A reset made elsewhere while typing replaces the field.
            Rig.setQuery("");
            compare(field.text, "");
            tryVerify(() => rows(nodes) === 32);
            keyClick(Qt.Key_Z);
            compare(Rig.query(), "z");

            mouseClick(item(nodes, "clearSearch"));
            compare(field.text, "");
            compare(Rig.query(), "");
            verify(!item(nodes, "clearSearch").visible);
            tryVerify(() => rows(nodes) === 32);

            // Regular-expression characters and long texts are matched literally: only the own
            // node, which is always listed, stays.
            Rig.setQuery("(.*[");
            tryVerify(() => rows(nodes) === 1);
            Rig.setQuery("a".repeat(10240));
            compare(field.text.length, 10240);
            Rig.setQuery("");
            tryVerify(() => rows(nodes) === 32);
        }

        function test_c_filterSheetControls() {
            Rig.resetFilter();
            Rig.setQuery("ze");
            const nodes = page(1280);
            const sheet = openSheet(nodes, "filterButton", "nodeFilterSheet");
            verify(sheet.height <= root.height * 0.85 + 1);
            verify(chip(sheet, "heardChip2").selected);
            verify(chip(sheet, "hopsChip0").selected);
            verify(chip(sheet, "allRolesChip").selected);
            verify(!chip(sheet, "resetFilters").visible);
            verify(!item(nodes, "filterDot").visible);
            verify(!chip(sheet, "sourceChips").visible);
            verify(findChild(sheet.contentItem, "roleChip3") === null);
            compare(chip(sheet, "roleChip9").label, "Lost And Found");

            const steps = [
                ["sortChip1", "\"sort\":\"name\""],
                ["heardChip0", "\"onlineHours\":1"],
                ["hopsChip1", "\"maxHops\":0"],
                ["roleChip10", "\"roles\":[10]"],
            ];
            for (const [name, stored] of steps) {
                tap(chip(sheet, name));
                verify(Rig.filterText().indexOf(stored) >= 0, name + ": " + Rig.filterText());
            }
            tryVerify(() => chip(sheet, "resetFilters").visible);
            verify(item(nodes, "filterDot").visible);
            verify(!chip(sheet, "allRolesChip").selected);
            // The last role chip switched off selects "все" again.
            tap(chip(sheet, "roleChip10"));
            tryVerify(() => chip(sheet, "allRolesChip").selected);

            for (const key of ["favoritesOnly", "encryptedOnly", "signedOnly", "hideMqtt",
                               "showIgnored"]) {
                tap(switchOf(sheet, "switch:" + key));
                verify(Rig.filterText().indexOf("\"" + key + "\":true") >= 0, key);
                tryVerify(() => switchOf(sheet, "switch:" + key).checked);
            }
            compare(chip(sheet, "switch:encryptedOnly").subtitle, "Есть публичный ключ (PKI)");

            // A stored node with the old router-client role brings its chip.
            Rig.storeNode({ num: 901, name: "Старый роутер", role: 3, agoSeconds: 60 });
            tryVerify(() => findChild(sheet.contentItem, "roleChip3") !== null, 5000);
            compare(chip(sheet, "roleChip3").label, "Router Client");

            // The source shows only with the mirror; a mirror source stays in force without it.
            Rig.setMirrorActive(true);
            tryVerify(() => chip(sheet, "sourceChips").visible);
            tap(chip(sheet, "sourceChip2"));
            verify(Rig.filterText().indexOf("\"source\":\"mirror\"") >= 0);
            Rig.setMirrorActive(false);
            tryVerify(() => !chip(sheet, "sourceChips").visible);
            verify(Rig.filterText().indexOf("\"source\":\"mirror\"") >= 0);
            verify(chip(sheet, "resetFilters").visible);

            // Reset keeps the search text and the sort order.
            tap(chip(sheet, "resetFilters"));
            tryVerify(() => !chip(sheet, "resetFilters").visible);
            compare(Rig.query(), "ze");
            verify(Rig.filterText().indexOf("\"sort\":\"name\"") >= 0);
            verify(chip(sheet, "heardChip2").selected);
            verify(sheet.opened);

            tap(chip(sheet, "filterDone"));
            tryVerify(() => !sheet.visible);
            Rig.setQuery("");
            Rig.resetFilter();
        }

        function test_d_layoutSheetSwitches() {
            Rig.resetFilter();
            Rig.setSetting("nodes.layout", "[]");
            const nodes = page(1280);
            tryVerify(() => rows(nodes) > 0, 5000);
            const sheet = openSheet(nodes, "layoutButton", "nodeLayoutSheet");
            const preview = item(sheet.contentItem, "layoutPreview");
            verify(item(sheet.contentItem, "layoutPreviewCard").visible);
            const line = item(preview, "nodeLine");
            const defaultLine = line.text;
            verify(defaultLine.length > 0);
            compare(all(sheet.contentItem, "switchControl").length, 11);
            compare(findChild(sheet.contentItem, "layoutField:hardware").title,
                    "Модель устройства");

            // Each switch stores the layout it shows; the sheet follows the stored one.
            const flip = (name, stored) => {
                tap(switchOf(sheet, "layoutField:" + name));
                tryVerify(() => Rig.setting("nodes.layout") === stored);
                tryVerify(() => sheet.model.fields.find(f => f.name === name).shown
                                === switchOf(sheet, "layoutField:" + name).checked);
            };
            flip("hardware", "[\"+hardware\"]");
            tryVerify(() => sheet.model.fields[9].shown);
            flip("firmware", "[\"+hardware\",\"+firmware\"]");
            tryVerify(() => sheet.model.fields[10].shown);
            tryVerify(() => item(preview, "nodeLine").text !== defaultLine);
            flip("hardware", "[\"+firmware\"]");
            tryVerify(() => !sheet.model.fields[9].shown);
            flip("firmware", "[]");
            tryVerify(() => !sheet.model.fields[10].shown);
            tryVerify(() => item(preview, "nodeLine").text === defaultLine);

            flip("id", "[\"id\"]");
            tryVerify(() => !sheet.model.fields[0].shown);
            verify(!switchOf(sheet, "layoutField:id").checked);
            flip("id", "[]");
            tryVerify(() => sheet.model.fields[0].shown);
            closeSheet(sheet);
        }

        function test_e_wideSelectionKeepsTheList() {
            Rig.resetFilter();
            Rig.storeNodes(200, 5000);
            testRouter.go("/nodes");
            const stack = createTemporaryObject(stackComponent, root);
            verify(stack !== null);
            let list = null;
            tryVerify(() => {
                list = all(stack, "nodeList")[0] ?? null;
                return list !== null && list.count >= 200;
            }, 10000);
            const first = all(stack, "nodesPage")[0];
            verify(first.wide);
            list.positionViewAtIndex(147, ListView.Beginning);
            tryVerify(() => list.itemAtIndex(150) !== null);
            const target = list.itemAtIndex(150);
            const num = target.num;
            const before = target.mapToItem(root, 0, 0).y;
            verify(before > 0 && before < root.height);
            mouseClick(target);
            compare(testRouter.location, "/nodes/" + num);

            let selected = null;
            tryVerify(() => {
                const pages = all(stack, "nodesPage");
                if (pages.length !== 1 || pages[0] === first)
                    return false;
                selected = all(pages[0], "nodeTile").find(t => t.num === num) ?? null;
                return selected !== null && selected.selected;
            }, 5000);
            tryVerify(() => Math.abs(selected.mapToItem(root, 0, 0).y - before) < 1);
            verify(!all(stack, "nodesPlaceholder").length);
            verify(all(stack, "nodeDetailPane").length === 1);
            testRouter.go("/nodes");
        }

        function test_f_narrowTapPushesTheNodePage() {
            Rig.resetFilter();
            const nodes = page(600);
            verify(!nodes.wide);
            tryVerify(() => rows(nodes) > 0, 5000);
            // The list stands where the last page left it: a row on screen.
            const tile = all(nodes, "nodeTile").find(t => t.mapToItem(root, 0, 0).y > 150) ?? null;
            verify(tile !== null);
            verify(!item(tile, "tileChevron").visible);
            mouseClick(tile);
            compare(testRouter.location, "/node/" + tile.num);
            verify(!tile.selected);
            testRouter.back();
        }

        function test_g_rowsShowTheirBadges() {
            Rig.resetFilter();
            Rig.storeNode({ num: 910, name: "<b>Ключ</b>", agoSeconds: 30, key: true,
                            newKey: true, favorite: true, rssi: -120, snr: 2.5, hops: 0,
                            unmessagable: true });
            Rig.storeNode({ num: 911, name: "Зеркальная", agoSeconds: 30, radio: false,
                            mirror: true });
            const nodes = page(1280);
            Rig.setQuery("<b>");
            let tile = null;
            tryVerify(() => {
                tile = all(nodes, "nodeTile").find(t => t.title === "<b>Ключ</b>") ?? null;
                return tile !== null;
            }, 5000);
            compare(item(tile, "tileTitle").text, "<b>Ключ</b>");
            compare(item(tile, "tileTitle").textFormat, Text.PlainText);
            compare(item(tile, "keyBadge").name, "key_off");
            verify(item(tile, "favoriteBadge").visible);
            verify(!item(tile, "ignoredBadge").visible);
            const texts = all(tile, "factChipText").map(t => t.text);
            compare(texts, ["только что", "direct", "2.5 dB", "-120 dBm"]);
            const unmessagable = all(tile, "factChipIcon").find(i => i.name === "phone_disabled");
            verify(unmessagable !== undefined);
            // Its tooltip comes while the pointer rests on it.
            mouseMove(unmessagable, unmessagable.width / 2, unmessagable.height / 2);
            tryVerify(() => item(unmessagable, "tipLoader").item !== null, 3000);
            compare(item(unmessagable, "tipLoader").item.text, "Неконтролируемый");
            mouseMove(nodes, 1, 1);
            Rig.setQuery("");
        }

        // A wide list with node `num` chosen over "Нода 1".."Нода 200" (5000..5199) heard one
        // second apart, the first most recently, and no other node; once the list shows them in
        // that order.
        function chosenPage(num) {
            Rig.resetFilter();
            Rig.clearNodes();
            Rig.storeNodes(200, 5000);
            const nodes = createTemporaryObject(pageComponent, root,
                                                { windowWidth: 1280, width: 1280, nodeNum: num });
            verify(nodes !== null);
            const list = item(nodes, "nodeList");
            const at = n => list.model.indexOf(n);
            tryVerify(() => list.count === 200 && at(5000) === 0 && at(5099) === 99
                            && at(5199) === 199, 10000);
            return { nodes: nodes, list: list };
        }

        function screenY(tile) {
            return tile.mapToItem(root, 0, 0).y;
        }

        function tileOf(nodes, num) {
            return all(nodes, "nodeTile").find(t => t.num === num) ?? null;
        }

        // Seen in the list's viewport (the search strip and app bar above it excluded).
        function inView(list, tile) {
            const top = tile.mapToItem(list, 0, 0).y;
            return top >= 0 && top + tile.height <= list.height;
        }

        function test_h_selectedRowStaysInViewWhileTheListResorts_data() {
            return [
                { tag: "a node from below moves above the view", heard: 5190, shift: 1 },
                { tag: "a node above it in view moves to the top", heard: 5097, shift: 0 },
                { tag: "the chosen node heard again moves to the top", heard: 5099 },
            ];
        }

        function test_h_selectedRowStaysInViewWhileTheListResorts(data) {
            const num = 5099;
            const shown = chosenPage(num);
            const list = shown.list;
            list.positionViewAtIndex(list.model.indexOf(num), ListView.Center);
            let tile = null;
            tryVerify(() => {
                tile = tileOf(shown.nodes, num);
                return tile !== null && tile.selected && inView(list, tile);
            });
            const before = screenY(tile);
            const index = list.model.indexOf(num);
            Rig.storeNode({ num: data.heard, name: "Снова слышна", agoSeconds: 0 });
            tryVerify(() => list.model.indexOf(data.heard) <= 1, 5000);
            if (data.heard === num) {
                // At the top of the list now: the view goes with it.
                tryVerify(() => {
                    const moved = tileOf(shown.nodes, num);
                    return moved !== null && moved.selected && inView(list, moved);
                }, 2000, "the chosen row went out of view");
                return;
            }
            compare(list.model.indexOf(num), index + data.shift);
            // The chosen row stands where it stood, whatever moved around it.
            tryVerify(() => {
                const kept = tileOf(shown.nodes, num);
                return kept !== null && Math.abs(screenY(kept) - before) < 1;
            }, 2000, "the chosen row left its place");
        }

        function test_i_aRowOutOfViewLeavesTheListAlone() {
            const num = 5150;
            const shown = chosenPage(num);
            const list = shown.list;
            list.positionViewAtBeginning();
            const contentY = list.contentY;
            verify(tileOf(shown.nodes, num) === null || !inView(list, tileOf(shown.nodes, num)));
            Rig.storeNode({ num: 5180, name: "Снова слышна", agoSeconds: 0 });
            tryVerify(() => list.model.indexOf(5180) <= 1, 5000);
            wait(50);
            compare(list.contentY, contentY);
            verify(tileOf(shown.nodes, num) === null || !inView(list, tileOf(shown.nodes, num)));
        }

        // However narrow the list pane, the counts of the title are never cut: the word goes
        // first.
        function test_j_titleKeepsItsCounts_data() {
            return [
                { tag: "840", width: 840 },
                { tag: "1000", width: 1000 },
                { tag: "1280", width: 1280 },
                { tag: "1920", width: 1920 },
            ];
        }

        function test_j_titleKeepsItsCounts(data) {
            Rig.resetFilter();
            Rig.storeNodes(200, 5000);
            Rig.setQuery("Нода 1");
            const nodes = page(data.width);
            tryVerify(() => /^Ноды \(\d+ из \d+\)$/.test(nodes.model.title), 5000);
            const counts = nodes.model.title.replace(/^Ноды \((.*)\)$/, "$1");
            const title = item(nodes, "pageTitle");
            tryVerify(() => title.text.indexOf(counts) >= 0, 2000, title.text);
            verify(!title.truncated, title.text + " is cut");
            verify(title.contentWidth <= title.width + 0.5);
            if (data.width >= 1920)
                compare(title.text, nodes.model.title);
            Rig.setQuery("");
        }

        // On a busy mesh the list re-sorts twice a second. While the pointer rests on the list
        // its rows stay where they are, so a click opens the row drawn under the pointer (in a
        // wide window the page the selection makes takes the order over); once the pointer has
        // left, the new order shows.
        function test_k_rowsStayUnderThePointer_data() {
            return [
                { tag: "wide", width: 1280 },
                { tag: "narrow", width: 800 },
            ];
        }

        function test_k_rowsStayUnderThePointer(data) {
            Rig.resetFilter();
            Rig.clearNodes();
            Rig.storeNodes(200, 5000);
            testRouter.go("/nodes");
            const stack = createTemporaryObject(stackComponent, root,
                                                { windowWidth: data.width, width: data.width });
            verify(stack !== null);
            let list = null;
            tryVerify(() => {
                list = all(stack, "nodeList")[0] ?? null;
                return list !== null && list.count === 200 && list.model.indexOf(5000) === 0
                       && list.model.indexOf(5199) === 199;
            }, 10000);
            const first = all(stack, "nodesPage")[0];
            compare(first.wide, data.width >= 840);
            list.positionViewAtBeginning();
            tryVerify(() => list.itemAtIndex(4) !== null);
            const aimed = list.itemAtIndex(4);
            const num = aimed.num;
            const point = aimed.mapToItem(list, aimed.width / 2, aimed.height / 2);
            const seen = [0, 1, 2, 3, 4].map(i => list.model.numAt(i));
            mouseMove(list, point.x, point.y);

            // Heard now: a node from far down the list and one never heard before.
            Rig.storeNode({ num: 5150, name: "Нода 151", agoSeconds: 0 });
            Rig.storeNode({ num: 9000, name: "Новая", agoSeconds: 0 });
            tryVerify(() => first.model.title === "Ноды (201)", 10000);
            // Laid out as the next frame draws it, which the user sees before he clicks.
            list.forceLayout();

            mouseClick(list, point.x, point.y);
            compare(testRouter.location, (first.wide ? "/nodes/" : "/node/") + num);

            let shown = first;
            if (first.wide) {
                tryVerify(() => {
                    const pages = all(stack, "nodesPage");
                    shown = pages.length === 1 ? pages[0] : first;
                    return shown !== first;
                }, 5000);
                list = item(shown, "nodeList");
                // The chosen row, and the rows above it, where they were.
                tryVerify(() => {
                    const under = list.itemAt(point.x, point.y + list.contentY);
                    return under !== null && under.num === num && under.selected;
                }, 5000, "the chosen row is not under the pointer");
                compare([0, 1, 2, 3, 4].map(i => list.model.numAt(i)), seen);
            } else {
                testRouter.back();
            }

            // The pointer leaves and the hold's three seconds after the press pass: the nodes heard
            // show at the top.
            mouseMove(root, root.width - 1, 1);
            Rig.advance(3000);
            tryVerify(() => list.model.indexOf(9000) <= 1 && list.model.indexOf(5150) <= 1,
                      5000, "the new order did not show");
            testRouter.go("/nodes");
        }

        // The user brings the pointer onto a row to read it and leaves it there: the rows hold
        // however long it rests (the shell's clock goes far past the hold's while), nodes heard for
        // the first time still come into the list, below the rows shown, and the new order shows
        // once the pointer leaves. A list that comes under a pointer that does not move holds its
        // rows only for the hold's while.
        function test_l_aRestingPointerHoldsTheRows() {
            Rig.resetFilter();
            Rig.clearNodes();
            Rig.storeNodes(200, 5000);
            testRouter.go("/nodes");
            // Where the list will be.
            mouseMove(root, 100, 300);
            const stack = createTemporaryObject(stackComponent, root,
                                                { windowWidth: 1280, width: 1280 });
            verify(stack !== null);
            let nodes = null;
            tryVerify(() => {
                nodes = all(stack, "nodesPage")[0] ?? null;
                return nodes !== null && nodes.model.hold.hovered;
            }, 10000, "the list is not under the pointer");
            Rig.storeNode({ num: 5150, name: "Нода 151", agoSeconds: 0 });
            Rig.advance(3000);
            let list = null;
            tryVerify(() => {
                list = all(stack, "nodeList")[0] ?? null;
                return list !== null && list.count === 200 && list.model.indexOf(5150) === 0;
            }, 10000, "a still pointer held the rows");

            list.positionViewAtBeginning();
            tryVerify(() => list.itemAtIndex(4) !== null);
            const aimed = list.itemAtIndex(4);
            const num = aimed.num;
            const point = aimed.mapToItem(list, aimed.width / 2, aimed.height / 2);
            const seen = [0, 1, 2, 3, 4].map(i => list.model.numAt(i));
            mouseMove(list, point.x - 30, point.y - 20);
            mouseMove(list, point.x, point.y);
            Rig.advance(60000);
            // Heard now: a node from far down the list and one never heard before.
            Rig.storeNode({ num: 5180, name: "Нода 181", agoSeconds: 0 });
            Rig.storeNode({ num: 9000, name: "Новая", agoSeconds: 0 });
            tryVerify(() => list.count === 201, 10000, "the new node did not come in");
            compare(list.model.indexOf(9000), 200);
            compare([0, 1, 2, 3, 4].map(i => list.model.numAt(i)), seen);
            list.forceLayout();
            const under = list.itemAt(point.x, point.y + list.contentY);
            verify(under !== null);
            compare(under.num, num);

            mouseMove(root, root.width - 1, 1);
            tryVerify(() => list.model.indexOf(9000) <= 1 && list.model.indexOf(5180) <= 1,
                      5000, "the new order did not show");
            testRouter.go("/nodes");
        }

        // A row's facts change under a pointer the user left on it (the node heard again, its
        // signal chip comes, the icons after it move on): the icon that comes under the pointer
        // opens no tooltip, and the row keeps its hover tint; the tooltip comes once the pointer
        // moves over the icon.
        function test_m_anIconUnderARestingPointerOpensNoTooltip() {
            const facts = texts => ({ num: 42, title: "Нода 42", shortName: "42",
                                      chips: texts.map(t => ({ text: t })).concat(
                                          [{ icon: "location_on", tip: "Есть координаты" }]) });
            const heardAgain = ["1 мин назад", "5.5 dB"];
            const tile = createTemporaryObject(tileComponent, root, { facts: facts(heardAgain) });
            verify(tile !== null);
            // The chips take their new values in place: the pin is whichever chip shows it now.
            const pin = () => all(tile, "factChipIcon").find(i => i.name === "location_on") ?? null;
            const pinAt = () => {
                const icon = pin();
                return icon ? icon.mapToItem(tile, icon.width / 2, icon.height / 2) : null;
            };
            tryVerify(() => pin() !== null && pin().width > 0);
            // Where the pin stands once the node is heard again.
            const later = pinAt();
            tile.facts = facts(["только что"]);
            tryVerify(() => pinAt() !== null && pinAt().x < later.x - pin().width);
            const tint = item(tile, "tileTint");
            mouseMove(tile, 8, 8);
            mouseMove(tile, later.x, later.y);
            tryCompare(tint, "opacity", 0.06);
            verify(!item(pin(), "tipHover").hovered);

            tile.facts = facts(heardAgain);
            tryVerify(() => pinAt() !== null && Math.abs(pinAt().x - later.x) < 1);
            tryVerify(() => {
                ticker.x = 1 - ticker.x;
                return item(pin(), "tipHover").hovered;
            }, 3000, "the pin did not come under the pointer");
            waitForRendering(tile);
            compare(item(pin(), "tipLoader").item, null);
            compare(tint.opacity, 0.06);

            mouseMove(tile, later.x + 1, later.y);
            tryVerify(() => item(pin(), "tipLoader").item !== null, 3000,
                      "no tooltip for the pointer moved onto the pin");
            compare(item(pin(), "tipLoader").item.text, "Есть координаты");
            compare(tint.opacity, 0.06);
            mouseMove(root, root.width - 1, root.height - 1);
        }

        function test_z_noNodesLeavesNoPreview() {
            Rig.clearNodes();
            const nodes = page(1280);
            tryVerify(() => item(nodes, "nodesEmpty").visible, 5000);
            const sheet = openSheet(nodes, "layoutButton", "nodeLayoutSheet");
            verify(!item(sheet.contentItem, "layoutPreviewCard").visible);
            compare(all(sheet.contentItem, "switchControl").length, 11);
            closeSheet(sheet);

            // Nodes, but none passing the filter.
            Rig.storeNode({ num: 920, name: "Скрытая", agoSeconds: 60, ignored: true });
            tryVerify(() => item(nodes, "nodesNoMatch").visible, 5000);
            compare(item(item(nodes, "nodesNoMatch"), "emptyText").text,
                    "Под фильтр ничего не подходит");
            compare(titleOf(nodes), "Ноды (0 из 1)");
        }
    }
}
