import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The fixed position card on the position settings page of the container's router, as the shell
// shows the settings branch, and the picker page it opens above that page. The radio uses no GPS,
// so the page shows the card below its "Устройство GPS" group.
Item {
    id: root
    width: 900
    height: 1200

    readonly property AppRouter router: Rig.router()

    RouteStackView {
        id: stackView
        anchors.fill: parent
        router: root.router
        stack: root.router.branchStack(4)
    }

    TestCase {
        name: "FixedPosition"
        when: windowShown

        function initTestCase() {
            Rig.connectRadio();
            tryVerify(() => Rig.radioReady(), 15000, "the radio did not get ready");
            root.router.go("/settings/position");
            tryVerify(() => findChild(stackView, "fixedPositionTile") !== null, 10000);
            arrived(tile());
        }

        // The next file's stack view starts from the settings root.
        function cleanupTestCase() {
            root.router.go("/settings");
        }

        // Waits until the page that holds `inner` has slid in.
        function arrived(inner) {
            let page = inner;
            while (page && !page.objectName.startsWith("page:"))
                page = page.parent;
            verify(page !== null, "no page around " + inner.objectName);
            tryCompare(page, "x", 0);
            wait(0);
        }

        function init() {
            if (findChild(stackView, "fixedPositionTile"))
                tryVerify(() => !tile().model.busy);
            Rig.answerPackets("ack");
            Rig.clearToasts();
            Rig.setLocation(true, 59.9, 30.3, 12);
            Rig.forgetSent();
            compare(root.router.location, "/settings/position");
        }

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        function tile() {
            return item(stackView, "fixedPositionTile");
        }

        function sentIs(list) {
            tryVerify(() => JSON.stringify(Rig.adminSent()) === JSON.stringify(list), 5000,
                      "sent " + JSON.stringify(Rig.adminSent()));
        }

        function toastIs(text) {
            tryVerify(() => Rig.toast() === text, 5000, "toast " + Rig.toast());
        }

        // Scrolls the section page so that `target` is on screen, then clicks it.
        function click(target) {
            const flick = findChild(stackView, "sectionScroller");
            if (flick && flick.visible && target.mapToItem(flick, 0, 0).y > flick.height - 60) {
                const y = target.mapToItem(flick.contentItem, 0, 0).y;
                flick.contentY = Math.max(0, Math.min(y - 80, flick.contentHeight - flick.height));
                tryVerify(() => !isPolishScheduled(target));
                wait(50);
            }
            mouseClick(target);
        }

        function subtitle() {
            return item(item(tile(), "fixedPositionRow"), "tileSubtitle").text;
        }

        // The dialog called `name` when it is open, else null.
        function dialog(name) {
            const found = findChild(tile(), name);
            return found && found.opened ? found : null;
        }

        function test_1_onThenOffSendsNothingAndAsksNothing() {
            const toggle = item(tile(), "fixedPositionSwitch");
            verify(!toggle.checked);
            compare(subtitle(), "The last known latitude, longitude and altitude are broadcast over the mesh on the position interval, rather than a live GPS fix.");
            verify(!item(tile(), "fromPhoneButton").visible);

            click(toggle);
            verify(toggle.checked);
            compare(subtitle(), "Позиция ещё не задана — выберите, откуда её взять");
            verify(item(tile(), "fromPhoneButton").visible);
            verify(item(tile(), "manualButton").visible);

            click(toggle);
            verify(!toggle.checked);
            verify(dialog("removeFixedConfirm") === null);
            verify(!item(tile(), "fromPhoneButton").visible);
            wait(100);
            compare(Rig.adminSent(), []);
        }

        function test_2_theComputersLocationIsSentAsAnExternalFix() {
            const toggle = item(tile(), "fixedPositionSwitch");
            click(toggle);
            click(item(tile(), "fromPhoneButton"));
            sentIs(["setFixed:599000000,303000000,12,LOC_EXTERNAL"]);
            tryVerify(() => Rig.cachedFixed());
            tryVerify(() => !tile().model.busy);
            // The stored flag takes over from the pending mark; the switch stays on throughout.
            tryVerify(() => !tile().model.pending);
            verify(toggle.checked);
            compare(subtitle(), "The last known latitude, longitude and altitude are broadcast over the mesh on the position interval, rather than a live GPS fix.");
            wait(100);
            compare(Rig.toast(), "");
        }

        function test_3_removingAsksFirst() {
            const toggle = item(tile(), "fixedPositionSwitch");
            tryVerify(() => toggle.checked);

            click(toggle);
            let asked = null;
            tryVerify(() => (asked = dialog("removeFixedConfirm")) !== null);
            compare(item(asked, "confirmTitle").text, "Remove Fixed Position");
            compare(item(asked, "confirmText").text,
                    "Это отключит фиксированную позицию и удалит текущую установленную позицию.");
            verify(toggle.checked);
            mouseClick(item(asked, "confirmCancel"));
            tryVerify(() => !asked.visible);
            wait(100);
            compare(Rig.adminSent(), []);
            verify(toggle.checked);
            verify(Rig.cachedFixed());

            click(toggle);
            tryVerify(() => (asked = dialog("removeFixedConfirm")) !== null);
            compare(item(asked, "confirmAction").text, "Удалить");
            mouseClick(item(asked, "confirmAction"));
            sentIs(["removeFixed"]);
            tryVerify(() => !Rig.cachedFixed());
            tryVerify(() => !toggle.checked);
            compare(Rig.toast(), "");
        }

        function test_4_failuresEndInToasts() {
            const toggle = item(tile(), "fixedPositionSwitch");
            click(toggle);
            Rig.setLocation(false, 0, 0, 0);
            click(item(tile(), "fromPhoneButton"));
            toastIs("геолокация на телефоне выключена");
            compare(Rig.adminSent(), []);
            verify(tile().model.pending);

            Rig.clearToasts();
            Rig.setLocation(true, 59.9, 30.3, 12);
            Rig.answerPackets("reject");
            click(item(tile(), "fromPhoneButton"));
            toastIs("Нода не подтвердила команду");
            compare(Rig.adminSent(), ["setFixed:599000000,303000000,12,LOC_EXTERNAL"]);
            verify(!tile().model.busy);
            verify(tile().model.pending);
            verify(!Rig.cachedFixed());
            click(toggle);
            verify(!toggle.checked);
        }

        // Opens the picker from the switched-on card.
        function openPicker() {
            const toggle = item(tile(), "fixedPositionSwitch");
            if (!toggle.checked)
                click(toggle);
            click(item(tile(), "manualButton"));
            let picker = null;
            tryVerify(() => (picker = findChild(stackView, "fixedPositionPicker")) !== null
                      && picker.visible && root.router.location.endsWith("#FixedPositionPicker"));
            tryVerify(() => item(picker, "pickerMap").ready);
            arrived(picker);
            return picker;
        }

        function inputOf(picker, name) {
            return item(item(picker, name), "inputField");
        }

        // Types `text` key by key into an emptied field of the picker.
        function typeInto(picker, name, text) {
            const input = inputOf(picker, name);
            mouseClick(input);
            input.selectAll();
            keyClick(Qt.Key_Delete);
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i]);
        }

        function test_5_thePickerStartsAtTheOwnNodeAndSavesTheTypedFields() {
            Rig.setOwnPoint(55.75, 37.61, 150);
            wait(200);
            const picker = openPicker();
            compare(inputOf(picker, "latitudeField").text, "55.750000");
            compare(inputOf(picker, "longitudeField").text, "37.610000");
            compare(inputOf(picker, "altitudeField").text, "150");
            compare(item(picker, "pickerMap").zoom, 15);
            // The tile servers' credit, below the zoom buttons.
            const credit = item(picker, "attributionText");
            compare(credit.text, "© OpenStreetMap contributors");
            verify(credit.visible);
            const creditTop = credit.mapToItem(picker, 0, 0).y;
            verify(creditTop > item(picker, "zoomOut").mapToItem(picker, 0, 0).y
                   + item(picker, "zoomOut").height);
            // Latitude and longitude share the row; the altitude takes 96 pixels.
            const latitudeBox = item(picker, "latitudeField");
            compare(item(picker, "altitudeField").width, 96);
            compare(latitudeBox.width, item(picker, "longitudeField").width);
            verify(latitudeBox.width > 300);
            fuzzyCompare(item(picker, "pickerMap").latitude, 55.75, 1e-9);

            // Fields that make no fix: the error, nothing sent, the page stays.
            const refused = [["90.000001", "30", ""], ["nan", "30", ""], ["inf", "30", ""],
                             ["1e400", "30", ""], ["59.94.1", "30", ""],
                             ["59.9", "-180.0000001", ""], ["59.9", "30", "abc"],
                             ["59.9", "30", "1e12"]];
            for (const [latitude, longitude, altitude] of refused) {
                typeInto(picker, "latitudeField", latitude);
                typeInto(picker, "longitudeField", longitude);
                typeInto(picker, "altitudeField", altitude);
                mouseClick(item(picker, "pickerSave"));
                compare(item(picker, "pickerError").text, "Проверьте широту, долготу и высоту",
                        latitude + " " + longitude + " " + altitude);
                verify(item(picker, "pickerError").visible);
                verify(root.router.location.endsWith("#FixedPositionPicker"));
            }
            wait(100);
            compare(Rig.adminSent(), []);

            // Typed values save without finishing the field; a decimal comma reads as a point.
            typeInto(picker, "altitudeField", "");
            typeInto(picker, "longitudeField", "30.25");
            typeInto(picker, "latitudeField", "59,5");
            mouseClick(item(picker, "pickerSave"));
            tryCompare(root.router, "location", "/settings/position");
            sentIs(["setFixed:595000000,302500000,-,LOC_MANUAL"]);
            tryVerify(() => Rig.cachedFixed());
        }

        function test_6_theBoundsOfTheFieldsSave() {
            const picker = openPicker();
            typeInto(picker, "latitudeField", "90");
            typeInto(picker, "longitudeField", "-180");
            typeInto(picker, "altitudeField", "-12");
            mouseClick(item(picker, "pickerSave"));
            tryCompare(root.router, "location", "/settings/position");
            sentIs(["setFixed:900000000,-1800000000,-12,LOC_MANUAL"]);
        }

        function test_7_backAndTheBackSwipeCloseWithNothing() {
            let picker = openPicker();
            typeInto(picker, "latitudeField", "10");
            mouseClick(item(picker, "appBarBack"));
            tryCompare(root.router, "location", "/settings/position");

            picker = openPicker();
            // A swipe from the start edge, below the app bar.
            mousePress(stackView, 6, 400);
            for (let x = 16; x <= 200; x += 16)
                mouseMove(stackView, x, 402);
            mouseRelease(stackView, 200, 402);
            tryCompare(root.router, "location", "/settings/position");
            wait(100);
            compare(Rig.adminSent(), []);
            verify(!tile().model.busy);
        }

        // Drags from `from` by (dx, dy) in the grab area's coordinates, step by step.
        function drag(area, x, y, dx, dy) {
            mousePress(area, x, y);
            for (let i = 1; i <= 8; ++i)
                mouseMove(area, x + dx * i / 8, y + dy * i / 8);
            mouseRelease(area, x + dx, y + dy);
            wait(0);
        }

        // Centres the map on the pin, with the map's size made even so that the pin's tip falls on
        // a whole pixel of the window; the tip's position in the map.
        function wholeTip(map, model) {
            if (map.height % 2 !== 0) {
                root.height += 1;
                tryVerify(() => map.height % 2 === 0);
            }
            map.jumpTo(model.latitude, model.longitude, map.zoom);
            const tip = Qt.point(map.width / 2, map.height / 2);
            const projected = map.project(model.latitude, model.longitude);
            compare(projected.x, tip.x);
            compare(projected.y, tip.y);
            const inWindow = map.mapToItem(null, tip.x, tip.y);
            compare(inWindow.x, Math.round(inWindow.x));
            compare(inWindow.y, Math.round(inWindow.y));
            return tip;
        }

        function test_8_thePinIsGrabbedNearItsTipAndTheMapPansElsewhere() {
            const picker = openPicker();
            const map = item(picker, "pickerMap");
            const area = item(picker, "pinGrabArea");
            const latitude = inputOf(picker, "latitudeField");
            const cases = [
                { dx: -36, dy: 0, grabs: true }, { dx: -37, dy: 0, grabs: false },
                { dx: 0, dy: 7, grabs: true }, { dx: 0, dy: 8, grabs: false }
            ];
            for (const c of cases) {
                const tip = wholeTip(map, picker.model);
                const before = latitude.text;
                const centre = [map.latitude, map.longitude];
                drag(area, tip.x + c.dx, tip.y + c.dy, 60, 50);
                verify(!picker.model.dragging);
                if (c.grabs) {
                    verify(latitude.text !== before, JSON.stringify(c));
                    verify(/^-?\d+\.\d{6}$/.test(latitude.text), latitude.text);
                    compare(map.latitude, centre[0], JSON.stringify(c));
                    compare(map.longitude, centre[1], JSON.stringify(c));
                } else {
                    compare(latitude.text, before, JSON.stringify(c));
                    verify(map.latitude !== centre[0] || map.longitude !== centre[1],
                           JSON.stringify(c));
                }
            }
            mouseClick(item(picker, "appBarBack"));
            tryCompare(root.router, "location", "/settings/position");
        }
    }
}
