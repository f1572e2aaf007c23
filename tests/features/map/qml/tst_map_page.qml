import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The map tab driven like a user: markers and their look, taps, focus requests, the first fit,
// zoom limits, rotation, grouping, the search chip, the layers menu with the tile server's log,
// the search sheet and the empty states. Each case starts from an empty node table, the default
// filter and settings, and makes its own page.
Item {
    id: root
    width: 800
    height: 600

    readonly property double base: 0x11110000
    readonly property double lat0: 59.94
    readonly property double lon0: 30.31

    AppRouter {
        id: testRouter
    }

    Component {
        id: pageComponent
        MapPage {
            router: testRouter
            width: root.width
            height: root.height
        }
    }

    TestCase {
        id: testCase
        name: "MapPage"
        when: windowShown

        function init() {
            Rig.clearNodes();
            Rig.resetFilter();
            // The points of the last case are gone before this one stores its own.
            tryVerify(() => Rig.pointCount() === 0, 10000);
            Rig.setSetting("map.cluster", "false");
            Rig.setSetting("map.rotate", "false");
            Rig.setSetting("map.correction", "false");
            Rig.setSetting("map.style", "auto");
            Rig.clearFocus();
            Rig.setMirrorActive(false);
            testRouter.go("/chat");
        }

        // A new page once the stored nodes have reached the map's points (`points` of them).
        function page(points) {
            tryVerify(() => Rig.pointCount() === (points ?? 0), 10000,
                      "the map's points are not " + (points ?? 0));
            const created = createTemporaryObject(pageComponent, root);
            verify(created !== null);
            tryVerify(() => created.model.ready);
            return created;
        }

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        function mapOf(map) {
            return item(map, "mapView");
        }

        function marker(map, num) {
            const layer = item(map, "mapMarkers");
            let found = null;
            tryVerify(() => (found = layer.markerItem(String(num))) !== null, 3000,
                      "no marker for " + num);
            return found;
        }

        function near(a, b, tolerance) {
            return Math.abs(a - b) <= (tolerance ?? 1e-5);
        }

        function test_empty_states() {
            const map = page();
            compare(map.model.title, "Карта");
            compare(item(map, "mapEmptyText").text,
                    "Нет нод с координатами.\nЭто нормально: начиная с прошивки 2.8 отправка позиции по умолчанию выключена.");
            verify(item(map, "mapEmptyCard").visible);
            compare(item(map, "mapEmptyCard").y, 16);
            verify(!item(map, "mapSearchButton").enabled);
            verify(!item(map, "mapFitAll").enabled);
            verify(!item(map, "mapShowOwn").parent.visible);
            verify(!item(map, "mapFilterDot").visible);

            Rig.setFavoritesOnly(true);
            tryCompare(item(map, "mapEmptyText"), "text",
                       "Под фильтр не подходит ни одна нода с координатами.");
            verify(item(map, "mapFilterDot").visible);
            Rig.resetFilter();
            Rig.setQuery("  никого  ");
            tryCompare(item(map, "mapQueryChip"), "visible", true);
            compare(item(map, "mapQueryText").text, "Поиск: никого");
            compare(item(map, "mapEmptyText").text,
                    "Под фильтр не подходит ни одна нода с координатами.");
            compare(item(map, "mapEmptyCard").y, 72);
            verify(item(map, "mapFilterDot").visible);
        }

        function test_marker_looks() {
            const own = Rig.ownNodeNum();
            Rig.setSetting("map.correction", "true");
            Rig.setMirrorActive(true);
            Rig.storeNode({ num: own, name: "Моя", lat: lat0, lon: lon0 });
            Rig.storeNode({ num: base + 1, name: "Любимая", lat: lat0 + 0.01, lon: lon0, favorite: true });
            Rig.storeNode({ num: base + 2, name: "Давняя", lat: lat0 - 0.01, lon: lon0, agoSeconds: 3 * 3600 });
            Rig.storeNode({ num: base + 3, name: "Поправленная", mirrorLat: lat0, mirrorLon: lon0 + 0.02,
                            mirrorCorrected: true, radio: false, mirror: true });
            Rig.storeNode({ num: base + 4, name: "<b>Жирная</b>", short: "<i>", lat: lat0, lon: lon0 - 0.02 });
            const map = page(5);
            tryCompare(map.model, "pointCount", 5);
            compare(map.model.title, "Карта (5)");
            verify(!item(map, "mapEmptyCard").visible);
            verify(item(map, "mapShowOwn").parent.visible);

            const mine = marker(map, own);
            verify(Qt.colorEqual(mine.ringColor, Theme.colors.tertiary));
            compare(mine.ringWidth, 3);
            compare(mine.avatarSize, 34);
            const favourite = marker(map, base + 1);
            verify(Qt.colorEqual(favourite.ringColor, "#FFC107"));
            verify(item(favourite, "markerStar").visible);
            const stale = marker(map, base + 2);
            verify(Qt.colorEqual(stale.ringColor, Theme.colors.surface));
            compare(stale.ringWidth, 2);
            compare(stale.avatarSize, 36);
            compare(stale.opacity, 0.5);
            const corrected = marker(map, base + 3);
            verify(Qt.colorEqual(corrected.ringColor, "#9C27B0"));
            compare(corrected.tooltip, "Поправленная (зеркало) · скорректировано");
            const markup = marker(map, base + 4);
            compare(markup.tooltip, "<b>Жирная</b>");
            compare(item(markup, "avatarText").text, "<i>");
            compare(item(markup, "avatarText").textFormat, Text.PlainText);

            // A highlighted stale marker is red and opaque until the highlight ends.
            map.model.focusNode(base + 2);
            tryVerify(() => Qt.colorEqual(stale.ringColor, "#E53935"));
            compare(stale.ringWidth, 3);
            compare(stale.opacity, 1);
            Rig.advance(4000);
            compare(map.model.highlightedNum, -1);
            tryVerify(() => Qt.colorEqual(stale.ringColor, Theme.colors.surface));
            compare(stale.opacity, 0.5);
        }

        function test_focus_request() {
            Rig.storeNode({ num: base + 1, name: "Первая", lat: lat0, lon: lon0 });
            Rig.storeNode({ num: base + 2, name: "Вторая", lat: lat0 + 0.2, lon: lon0 + 0.3 });
            const map = page(2);
            const view = mapOf(map);
            tryCompare(map.model, "pointCount", 2);
            tryVerify(() => view.zoom <= 15);

            Rig.requestFocus(base + 2);
            tryCompare(view, "zoom", 17);
            verify(near(view.latitude, lat0 + 0.2) && near(view.longitude, lon0 + 0.3),
                   view.latitude + ", " + view.longitude);
            compare(map.model.highlightedNum, base + 2);
            compare(Rig.focusRequest(), -1);
            Rig.advance(3999);
            compare(map.model.highlightedNum, base + 2);
            // A new focus starts the 4 seconds again.
            map.model.focusNode(base + 1);
            Rig.advance(3999);
            compare(map.model.highlightedNum, base + 1);
            Rig.advance(1);
            compare(map.model.highlightedNum, -1);

            // A node never located: the request waits, without a word, for its position.
            Rig.requestFocus(base + 9);
            wait(100);
            compare(Rig.focusRequest(), base + 9);
            compare(map.model.highlightedNum, -1);
            Rig.storeNode({ num: base + 9, name: "Поздняя", lat: lat0 - 0.3, lon: lon0 - 0.1 });
            tryCompare(map.model, "highlightedNum", base + 9);
            compare(Rig.focusRequest(), -1);
            verify(near(view.latitude, lat0 - 0.3) && near(view.longitude, lon0 - 0.1));
            compare(view.zoom, 17);
        }

        function test_focus_and_first_fit_on_one_frame() {
            Rig.storeNode({ num: base + 1, name: "Первая", lat: lat0, lon: lon0 });
            Rig.storeNode({ num: base + 2, name: "Вторая", lat: lat0 + 1, lon: lon0 + 1 });
            Rig.requestFocus(base + 2);
            const map = page(2);
            const view = mapOf(map);
            tryCompare(map.model, "highlightedNum", base + 2);
            wait(50);
            compare(view.zoom, 17);
            verify(near(view.latitude, lat0 + 1) && near(view.longitude, lon0 + 1));
        }

        function test_one_point_fit_and_own_node() {
            Rig.storeNode({ num: Rig.ownNodeNum(), name: "Моя", lat: 55.75, lon: 37.62 });
            const map = page(1);
            const view = mapOf(map);
            tryCompare(view, "zoom", 13);
            verify(near(view.latitude, 55.75) && near(view.longitude, 37.62));
            view.jumpTo(10, 10, 5);
            // The own node's button shows above the others once the buttons are laid out again
            // (the fit may come before the page's first frame).
            waitForRendering(map);
            mouseClick(item(map, "mapShowOwn"));
            compare(view.zoom, 14);
            verify(near(view.latitude, 55.75) && near(view.longitude, 37.62));
        }

        function test_zoom_buttons_limits() {
            const map = page(0);
            const view = mapOf(map);
            view.zoom = 18.6;
            mouseClick(item(map, "mapZoomIn"));
            compare(view.zoom, 19);
            mouseClick(item(map, "mapZoomIn"));
            compare(view.zoom, 19);
            view.zoom = 2.4;
            mouseClick(item(map, "mapZoomOut"));
            compare(view.zoom, 2);
            mouseClick(item(map, "mapZoomOut"));
            compare(view.zoom, 2);
            // Gestures and calls are not held to the buttons' limits.
            view.zoomBy(-1);
            compare(view.zoom, 1);
        }

        function test_rotation_follows_the_setting() {
            Rig.setSetting("map.rotate", "true");
            const map = page(0);
            const view = mapOf(map);
            tryCompare(view, "rotationEnabled", true);
            view.rotateTo(0.3);
            verify(item(map, "mapCompass").visible);
            compare(map.model.rotation, 0.3);
            // Small turns after that are not taken over.
            view.rotateTo(0.6);
            compare(map.model.rotation, 0.3);
            view.rotateTo(30);
            compare(map.model.rotation, 30);
            mouseClick(item(map, "mapNorthUp"));
            compare(view.mapRotation, 0);
            verify(!item(map, "mapCompass").visible);

            view.rotateTo(45);
            verify(item(map, "mapCompass").visible);
            Rig.setSetting("map.rotate", "false");
            tryCompare(view, "mapRotation", 0);
            verify(!view.rotationEnabled);
            tryCompare(item(map, "mapCompass"), "visible", false);
        }

        function test_taps_on_close_markers() {
            Rig.storeNode({ num: base + 1, name: "Левая", lat: lat0, lon: lon0 });
            const map = page(1);
            const view = mapOf(map);
            tryCompare(view, "zoom", 13);
            const centre = view.project(lat0, lon0);

            const cases = [
                { num: base + 2, gap: 20, sheet: true },
                { num: base + 3, gap: 21, sheet: false }
            ];
            for (const c of cases) {
                const other = view.unproject(centre.x + c.gap, centre.y);
                Rig.clearNodes();
                Rig.storeNode({ num: base + 1, name: "Левая", lat: lat0, lon: lon0 });
                Rig.storeNode({ num: c.num, name: "Правая", lat: other.latitude, lon: other.longitude });
                tryVerify(() => map.model.pointCount === 2 && map.model.markers.indexOf(c.num) >= 0);
                testRouter.go("/map");
                const left = marker(map, base + 1);
                mouseClick(left, 4, 20);
                const sheet = item(map, "mapOverlapSheet");
                if (c.sheet) {
                    tryCompare(sheet, "opened", true);
                    compare(item(sheet.contentItem, "mapOverlapTitle").text, "Ноды в этом месте: 2");
                    compare(map.model.overlapRows.count, 2);
                    verify(map.model.overlapRows.indexOf(base + 1) >= 0);
                    verify(map.model.overlapRows.indexOf(c.num) >= 0);
                    compare(findChild(sheet.contentItem, "mapNodeRow:" + c.num).idText, "!11110002");
                    compare(testRouter.location, "/map");
                    sheet.close();
                    tryCompare(sheet, "visible", false);
                } else {
                    verify(!sheet.visible);
                    tryCompare(testRouter, "location", "/node/" + (base + 1));
                }
            }
        }

        // A page that is not shown leaves its markers as they were while the nodes change (they
        // are not even read meanwhile), keeps them when it is shown again, and takes the current
        // ones as soon as the nodes have been read.
        function test_hidden_page_catches_up_when_shown() {
            Rig.storeNode({ num: base + 1, name: "Первая", lat: lat0, lon: lon0 });
            const map = page(1);
            compare(map.model.markers.count, 1);
            Rig.followPoints(false);
            map.shown = false;
            tryVerify(() => !Rig.nodesFollowed(), 10000);
            Rig.storeNode({ num: base + 2, name: "Вторая", lat: lat0 + 0.01, lon: lon0 });
            verify(!Rig.nodesFollowed());
            compare(map.model.markers.count, 1);
            compare(map.model.pointCount, 1);

            map.shown = true;
            compare(map.model.markers.count, 1);
            compare(map.model.nodesKnown, true);
            tryCompare(map.model, "pointCount", 2, 10000);
            compare(map.model.markers.count, 2);
            verify(map.model.markers.indexOf(base + 2) >= 0);
            marker(map, base + 2);
        }

        function test_grouping_stops_at_zoom_18() {
            Rig.setSetting("map.cluster", "true");
            Rig.storeNode({ num: base + 1, name: "А", lat: lat0, lon: lon0 });
            Rig.storeNode({ num: base + 2, name: "Б", lat: lat0 + 0.0001, lon: lon0 });
            Rig.storeNode({ num: base + 3, name: "В", lat: lat0 + 0.5, lon: lon0 + 0.5 });
            const map = page(3);
            const view = mapOf(map);
            const layer = item(map, "mapMarkers");
            tryCompare(map.model, "pointCount", 3);
            tryVerify(() => layer.clusterCount === 1);
            view.jumpTo(lat0, lon0, 18);
            tryCompare(layer, "clusterCount", 0);
            view.zoom = 17;
            tryCompare(layer, "clusterCount", 1);

            // Grouping off through the layers menu.
            mouseClick(item(map, "mapLayersButton"));
            const menu = item(map, "mapLayersMenu");
            tryCompare(menu, "opened", true);
            const groupItem = item(menu.contentItem, "mapClusterItem");
            verify(groupItem.checked);
            mouseClick(groupItem);
            tryCompare(layer, "clusterCount", 0);
            compare(Rig.setting("map.cluster"), "false");
            verify(!groupItem.checked);
        }

        function test_many_nodes_on_one_point() {
            Rig.setSetting("map.cluster", "true");
            Rig.storeNodesAt(5000, base + 100, -33.86, 151.21);
            const map = page(5000);
            const layer = item(map, "mapMarkers");
            tryCompare(map.model, "pointCount", 5000, 20000);
            tryCompare(layer, "clusterCount", 1);
            layer.openCluster(0);
            tryCompare(layer, "spread", true);
        }

        function test_query_chip_keeps_the_other_fields() {
            Rig.storeNode({ num: base + 1, name: "Альфа", lat: lat0, lon: lon0, favorite: true });
            Rig.storeNode({ num: base + 2, name: "Бета", lat: lat0 + 0.1, lon: lon0, favorite: true });
            Rig.storeNode({ num: base + 3, name: "Гамма", lat: lat0 + 0.2, lon: lon0 });
            Rig.setFavoritesOnly(true);
            Rig.setQuery(" аль ");
            const map = page(1);
            tryCompare(map.model, "pointCount", 1);
            compare(item(map, "mapQueryText").text, "Поиск: аль");
            compare(item(map, "mapQueryClear").tip, "Показать все ноды");
            mouseClick(item(map, "mapQueryClear"));
            compare(Rig.query(), "");
            verify(Rig.favoritesOnly());
            tryCompare(map.model, "pointCount", 2);
            verify(!item(map, "mapQueryChip").visible);
        }

        function test_layers_menu_styles() {
            Rig.storeNode({ num: base + 1, name: "Альфа", lat: lat0, lon: lon0 });
            const map = page(1);
            const tiles = item(map, "mapTiles");
            compare(tiles.source, "osm");
            mouseClick(item(map, "mapLayersButton"));
            const menu = item(map, "mapLayersMenu");
            tryCompare(menu, "opened", true);
            verify(item(menu.contentItem, "mapStyle:auto").checked);
            mouseClick(item(menu.contentItem, "mapStyle:topo"));
            tryCompare(tiles, "source", "topo");
            compare(Rig.setting("map.style"), "topo");
            tryVerify(() => Rig.tileRequests("/topo/") > 0, 5000);

            // Garbage in the setting reads as the theme's style.
            Rig.setSetting("map.style", "<svg onload=x>");
            tryCompare(tiles, "source", "osm");
            mouseClick(item(map, "mapLayersButton"));
            tryCompare(menu, "opened", true);
            verify(item(menu.contentItem, "mapStyle:auto").checked);
            verify(!item(menu.contentItem, "mapStyle:topo").checked);
            mouseClick(item(menu.contentItem, "mapCorrectionItem"));
            tryCompare(menu, "opened", false);
            compare(Rig.setting("map.correction"), "true");
        }

        // However long its labels, the layers menu shows them whole, and the button's tip keeps
        // off the open menu.
        function test_layers_menu_shows_whole_labels() {
            const map = page(0);
            const button = item(map, "mapLayersButton");
            const tip = item(button, "iconButtonTip");
            mouseMove(button, button.width / 2, button.height / 2);
            tryVerify(() => tip.visible, 3000, "the button's tip did not come");
            mouseClick(button);
            const menu = item(map, "mapLayersMenu");
            tryCompare(menu, "opened", true);
            tryVerify(() => !tip.visible, 3000, "the tip lies over the open menu");
            for (const name of ["mapStyle:auto", "mapStyle:light", "mapStyle:dark", "mapStyle:topo",
                                "mapClusterItem", "mapCorrectionItem"]) {
                const entry = item(menu.contentItem, name);
                verify(entry.width >= entry.implicitWidth,
                       name + " is cut: " + entry.width + " of " + entry.implicitWidth);
            }
            const corner = menu.contentItem.mapToItem(root, 0, 0);
            verify(corner.x >= 0 && corner.x + menu.contentItem.width <= root.width);
            menu.close();
            tryCompare(menu, "visible", false);
            mouseMove(map, 1, map.height - 1);
        }

        // The first view of the map is the one fitted to the nodes, also when they are still
        // being read as the page opens: no tile of another view is fetched to be thrown away at
        // once, and every tile fetched is kept, so that the next start of the application asks
        // the tile server for nothing there.
        function test_first_view_fetches_only_its_own_tiles() {
            Rig.storeNode({ num: base + 1, name: "Первая", lat: 55.70, lon: 37.50 });
            Rig.storeNode({ num: base + 2, name: "Вторая", lat: 55.80, lon: 37.70 });
            tryVerify(() => Rig.pointCount() === 2, 10000);
            for (const restart of [false, true]) {
                Rig.startTileFetcher(restart);
                Rig.reloadNodes();
                const map = createTemporaryObject(pageComponent, root);
                verify(map !== null);
                const tiles = item(map, "mapTiles");
                const levels = [];
                tiles.tilesChanged.connect(() => {
                    if (tiles.tileZoom > 0 && levels[levels.length - 1] !== tiles.tileZoom)
                        levels.push(tiles.tileZoom);
                });
                tryVerify(() => map.model.pointCount === 2 && tiles.shownTiles > 0
                                && tiles.missingTiles === 0 && tiles.pendingTiles === 0, 10000);
                compare(levels, [tiles.tileZoom], "tiles of another view were asked for");
                const paths = Rig.tilePaths();
                if (restart) {
                    compare(paths, [], "a tile was not kept");
                } else {
                    verify(paths.length > 0);
                    const own = "/osm/" + tiles.tileZoom + "/";
                    compare(paths.filter(path => !path.startsWith(own)), [],
                            "tiles of another view than level " + tiles.tileZoom);
                }
                map.destroy();
            }
        }

        function test_search_sheet() {
            Rig.storeNode({ num: base + 1, name: "Альфа", lat: lat0, lon: lon0 });
            Rig.storeNode({ num: base + 2, name: "Бета", lat: lat0 + 0.4, lon: lon0 + 0.4 });
            const map = page(2);
            const view = mapOf(map);
            tryCompare(map.model, "pointCount", 2);
            mouseClick(item(map, "mapSearchButton"));
            const sheet = item(map, "mapSearchSheetPopup");
            tryCompare(sheet, "opened", true);
            compare(sheet.height, Math.round(root.Window.height * 0.6));
            const field = item(sheet.contentItem, "mapSearchField");
            tryVerify(() => field.activeFocus);
            compare(item(sheet.contentItem, "mapSearchResults").count, 0);
            verify(!item(sheet.contentItem, "mapSearchNothing").visible);

            field.text = "x".repeat(10240);
            verify(item(sheet.contentItem, "mapSearchNothing").visible);
            field.text = "!11110002";
            tryCompare(item(sheet.contentItem, "mapSearchResults"), "count", 1);
            field.text = "  бЕТ ";
            const results = item(sheet.contentItem, "mapSearchResults");
            compare(results.count, 1);
            let row = null;
            tryVerify(() => (row = findChild(results, "mapNodeRow:" + (base + 2))) !== null);
            mouseClick(row);
            tryCompare(sheet, "visible", false);
            compare(view.zoom, 17);
            verify(near(view.latitude, lat0 + 0.4) && near(view.longitude, lon0 + 0.4));
            compare(map.model.highlightedNum, base + 2);
        }

        function test_points_at_the_edges() {
            Rig.storeNode({ num: base + 1, name: "Север", lat: 90, lon: 0 });
            Rig.storeNode({ num: base + 2, name: "Юг", lat: -90, lon: 180 });
            Rig.storeNode({ num: base + 3, name: "Восток", lat: 10, lon: 179.9 });
            Rig.storeNode({ num: base + 4, name: "Запад", lat: 10, lon: -179.9 });
            Rig.storeNode({ num: base + 5, name: "Край", lat: 0, lon: -180 });
            const map = page(5);
            const view = mapOf(map);
            tryCompare(map.model, "pointCount", 5);
            mouseClick(item(map, "mapFitAll"));
            verify(isFinite(view.zoom) && view.zoom >= 1);
            map.model.focusNode(base + 4);
            compare(view.zoom, 17);
            map.model.tap(base + 3);
            verify(isFinite(view.latitude));
        }
    }
}
