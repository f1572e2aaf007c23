import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The far-node area picker reached from the preferences page through the settings branch as the
// shell draws it. The cases run in name order and share one container; the first finds no
// usable centre stored and no own node position.
Item {
    id: root
    width: 800
    height: 900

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

    TestCase {
        name: "AreaPickerPage"
        when: windowShown

        property var view: null

        function cleanup() {
            Rig.setOwnPoint(false, 0, 0);
            Rig.setNodesRead(true);
        }

        function init() {
            view = createTemporaryObject(branchComponent, root);
            verify(view !== null);
        }

        function item(from, name) {
            let found = null;
            tryVerify(() => (found = findChild(from, name)) !== null, 5000, "no item " + name);
            return found;
        }

        function pageAt(location) {
            let page = null;
            tryVerify(() => (page = findChild(view, "page:" + location)) !== null, 5000,
                      "no page " + location);
            return page;
        }

        // The picker, opened from the preferences page's "Центр" row, once it stands still.
        function openPicker() {
            testRouter.go("/settings/app");
            const prefs = item(pageAt("/settings/app"), "appSettingsPage");
            const row = item(prefs, "areaCentre");
            tryVerify(() => row.visible && row.height > 0);
            // The row may lie below the window: open it as its tap does.
            row.tapped();
            tryCompare(testRouter, "location", "/settings/app/area");
            const picker = item(pageAt("/settings/app/area"), "areaPickerPage");
            tryVerify(() => picker.model.ready, 5000);
            return picker;
        }

        function cardText(picker) {
            return item(picker, "areaCardText").text;
        }

        function test_1_theFallbackPointIsStoredByDone() {
            Rig.setOwnPoint(false, 0, 0);
            Rig.setSetting("nodes.area.radiusKm", "100");
            Rig.setSetting("nodes.area.center", "garbage");
            const picker = openPicker();
            tryCompare(item(picker, "areaCardText"), "text",
                       "59.94000, 30.31000 · радиус 100 км");
            const map = item(picker, "areaMap");
            fuzzyCompare(map.zoom, 7, 1e-9);
            compare(map.mapRotation, 0);
            verify(!map.rotationEnabled);
            const circle = item(picker, "areaCircle");
            compare(circle.radius, 100000);
            fuzzyCompare(circle.latitude, 59.94, 1e-9);

            // Tapped twice before the write ends: this page closes, the page below stays.
            picker.model.done();
            picker.model.done();
            tryCompare(testRouter, "location", "/settings/app", 5000);
            compare(Rig.setting("nodes.area.center"), "59.94000, 30.31000");
            wait(200);
            compare(testRouter.location, "/settings/app");
            const prefs = item(pageAt("/settings/app"), "appSettingsPage");
            tryCompare(item(prefs, "areaCentre"), "subtitle", "59.94000, 30.31000");
        }

        function test_2_aStoredCentreWinsOverTheOwnNode() {
            Rig.setSetting("nodes.area.radiusKm", "100");
            Rig.setOwnPoint(true, 50, 20);
            Rig.setSetting("nodes.area.center", "55.00000, 37.00000");
            const picker = openPicker();
            tryCompare(item(picker, "areaCardText"), "text", "55.00000, 37.00000 · радиус 100 км");
            mouseClick(item(picker, "areaDone"));
            tryCompare(testRouter, "location", "/settings/app", 5000);
            compare(Rig.setting("nodes.area.center"), "55.00000, 37.00000");
        }

        function test_3_theOwnNodeWithoutAStoredCentre() {
            Rig.setSetting("nodes.area.radiusKm", "100");
            Rig.setOwnPoint(true, 50, 20);
            Rig.setSetting("nodes.area.center", "91, 0");
            const picker = openPicker();
            tryCompare(item(picker, "areaCardText"), "text", "50.00000, 20.00000 · радиус 100 км");
            // Later changes of the own position do not move the map.
            Rig.setOwnPoint(true, 40, 10);
            wait(100);
            compare(cardText(picker), "50.00000, 20.00000 · радиус 100 км");
        }

        function test_3b_theOwnNodeOnceTheNodesAreRead() {
            // Opened while the node rows are still being read (no screen kept them read): the
            // points say nothing yet, and the picker waits for them.
            Rig.setSetting("nodes.area.radiusKm", "100");
            Rig.setSetting("nodes.area.center", "");
            Rig.setOwnPoint(true, 45, 15);
            Rig.setNodesRead(false);
            testRouter.go("/settings/app");
            const row = item(item(pageAt("/settings/app"), "appSettingsPage"), "areaCentre");
            tryVerify(() => row.visible && row.height > 0);
            row.tapped();
            const picker = item(pageAt("/settings/app/area"), "areaPickerPage");
            wait(100);
            verify(!picker.model.ready, "ready before the nodes were read");
            Rig.setNodesRead(true);
            tryVerify(() => picker.model.ready, 5000);
            tryCompare(item(picker, "areaCardText"), "text", "45.00000, 15.00000 · радиус 100 км");
        }

        function test_4_theRadiusIsFollowed_data() {
            return [
                { tag: "500 m", stored: "0.5", text: "500 м", metres: 500 },
                { tag: "12.5 km", stored: "12.5", text: "12,5 км", metres: 12500 },
                { tag: "100 km", stored: "100", text: "100 км", metres: 100000 },
                { tag: "unreadable", stored: "NaN", text: "100 км", metres: 100000 },
            ];
        }
        function test_4_theRadiusIsFollowed(data) {
            Rig.setSetting("nodes.area.radiusKm", "30");
            const picker = openPicker();
            tryVerify(() => cardText(picker).endsWith(" · радиус 30,0 км"), 5000, cardText(picker));
            Rig.setSetting("nodes.area.radiusKm", data.stored);
            tryVerify(() => cardText(picker).endsWith(" · радиус " + data.text), 5000,
                      cardText(picker));
            compare(item(picker, "areaCircle").radius, data.metres);
        }

        function test_5_dragsMoveTheCentreAndNothingRotates() {
            Rig.setSetting("nodes.area.center", "59.94000, 30.31000");
            const picker = openPicker();
            const map = item(picker, "areaMap");
            tryVerify(() => map.ready, 5000);
            const before = cardText(picker);
            mouseDrag(map, map.width / 2, map.height / 2, -120, -80);
            tryVerify(() => cardText(picker) !== before, 3000);
            verify(picker.model.longitude > 30.31, picker.model.longitude);
            verify(picker.model.latitude < 59.94, picker.model.latitude);
            // The crosshair takes no input: a drag starting on it moves the map as well.
            const crosshair = item(picker, "areaCrosshair");
            verify(!(crosshair instanceof MouseArea));
            const moved = cardText(picker);
            mouseDrag(crosshair, crosshair.width / 2, crosshair.height / 2, 60, 0);
            tryVerify(() => cardText(picker) !== moved, 3000);

            // A two-finger turn by a quarter leaves the map facing north.
            const cx = map.width / 2;
            const cy = map.height / 2;
            const fingers = touchEvent(map);
            fingers.press(0, map, cx - 100, cy).press(1, map, cx + 100, cy).commit();
            for (let step = 1; step <= 9; ++step) {
                const angle = step * Math.PI / 18;
                fingers.move(0, map, cx - 100 * Math.cos(angle), cy - 100 * Math.sin(angle))
                       .move(1, map, cx + 100 * Math.cos(angle), cy + 100 * Math.sin(angle))
                       .commit();
            }
            fingers.release(0, map).release(1, map).commit();
            wait(50);
            compare(map.mapRotation, 0);

            // Leaving by back stores nothing.
            const stored = Rig.setting("nodes.area.center");
            testRouter.back();
            tryCompare(testRouter, "location", "/settings/app");
            compare(Rig.setting("nodes.area.center"), stored);
        }
    }
}
