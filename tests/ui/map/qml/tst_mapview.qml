import QtQuick
import QtTest
import Korvane

TestCase {
    id: testCase
    name: "MapView"
    when: windowShown
    visible: true
    width: 800
    height: 600

    property var taps: []

    MapView {
        id: map
        anchors.fill: parent
        latitude: 59.94
        longitude: 30.31
        zoom: 9
        minimumZoom: 2
        maximumZoom: 19

        MapMarkerLayer {
            id: markers
            keyRole: "num"
            clustering: false
            model: [
                { num: 1, latitude: 59.94, longitude: 30.31 },
                { num: 2, latitude: 60.10, longitude: 30.70 }
            ]
            delegate: Rectangle {
                required property int num
                objectName: "marker" + num
                width: 40
                height: 40
                radius: 20
                color: "orange"
                TapHandler {
                    onTapped: testCase.taps.push(parent.num)
                }
            }
        }
    }

    SignalSpy {
        id: cameraSpy
        target: map
        signalName: "cameraChanged"
    }

    function init() {
        map.stopMotion();
        map.rotationEnabled = false;
        map.rotateTo(0);
        map.jumpTo(59.94, 30.31, 9);
        cameraSpy.clear();
        taps = [];
        waitForRendering(map);
    }

    // Where a point shows now.
    function at(latitude, longitude) {
        return map.project(latitude, longitude);
    }

    function fuzzyPoint(actual, x, y, tolerance) {
        fuzzyCompare(actual.x, x, tolerance);
        fuzzyCompare(actual.y, y, tolerance);
    }

    // Press, move in steps `stepDelay` ms apart, then hold still `rest` ms before letting go.
    function drag(fromX, fromY, toX, toY, steps, stepDelay, rest) {
        mousePress(map, fromX, fromY);
        for (let i = 1; i <= steps; ++i)
            mouseMove(map, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps, stepDelay);
        mouseRelease(map, toX, toY, Qt.LeftButton, Qt.NoModifier, rest);
    }

    function test_dragMovesTheMapWithThePointer() {
        const start = at(59.94, 30.31);
        fuzzyPoint(start, 400, 300, 1e-6);
        drag(400, 300, 530, 240, 6, 10, 120);
        // The point grabbed stays under the pointer; a pointer that rested does not fling.
        fuzzyPoint(at(59.94, 30.31), 530, 240, 0.01);
        verify(!map.moving);
        compare(map.zoom, 9);
        verify(cameraSpy.count >= 6, cameraSpy.count);
        // Markers follow the projection with their centres on their points (within a pixel).
        const marker = findChild(map, "marker1");
        tryVerify(() => {
            const centre = marker.mapToItem(map, marker.width / 2, marker.height / 2);
            return Math.abs(centre.x - 530) <= 1 && Math.abs(centre.y - 240) <= 1;
        });
    }

    function test_aQuickDragFlings() {
        drag(300, 300, 420, 300, 4, 10, 0);
        verify(map.moving, "a fling follows the release");
        const released = at(59.94, 30.31).x;
        tryCompare(map, "moving", false, 3000);
        const settled = at(59.94, 30.31).x;
        verify(settled > released + 50, released + " → " + settled);
        fuzzyCompare(at(59.94, 30.31).y, 300, 0.5);
        // A press stops a fling at once.
        drag(300, 300, 420, 300, 4, 10, 0);
        verify(map.moving);
        mousePress(map, 100, 100);
        verify(!map.moving);
        mouseRelease(map, 100, 100);
    }

    function test_wheelZoomsAroundThePointer() {
        const under = map.unproject(600, 150);
        mouseWheel(map, 600, 150, 0, 120);
        fuzzyCompare(map.zoom, 9.5, 1e-9);
        fuzzyPoint(at(under.latitude, under.longitude), 600, 150, 0.01);
        mouseWheel(map, 600, 150, 0, -240);
        fuzzyCompare(map.zoom, 8.5, 1e-9);
        fuzzyPoint(at(under.latitude, under.longitude), 600, 150, 0.01);
        // The limits hold.
        for (let i = 0; i < 40; ++i)
            mouseWheel(map, 600, 150, 0, 120);
        compare(map.zoom, 19);
    }

    function test_doubleClickZoomsInOneLevelAtThePointer() {
        const under = map.unproject(200, 450);
        mouseDoubleClickSequence(map, 200, 450);
        tryCompare(map, "moving", false, 2000);
        fuzzyCompare(map.zoom, 10, 1e-9);
        fuzzyPoint(at(under.latitude, under.longitude), 200, 450, 0.01);
    }

    function test_aDragThatStartsOnAMarkerMovesTheMap() {
        const marker = findChild(map, "marker1");
        verify(marker);
        // A tap is the marker's.
        mouseClick(marker, 20, 20);
        compare(taps, [1]);
        compare(cameraSpy.count, 0);
        // A drag is the map's, and the marker sees no tap.
        drag(400, 300, 460, 380, 5, 10, 120);
        compare(taps, [1]);
        fuzzyPoint(at(59.94, 30.31), 460, 380, 0.01);
    }

    function test_callsMoveTheCamera() {
        map.zoomBy(1);
        compare(map.zoom, 10);
        fuzzyPoint(at(59.94, 30.31), 400, 300, 1e-6);
        map.zoomBy(100);
        compare(map.zoom, 19);
        map.zoomBy(-100);
        compare(map.zoom, 2);
        map.jumpTo(60.1, 30.7, 14);
        fuzzyPoint(at(60.1, 30.7), 400, 300, 1e-6);
        verify(map.fitBounds([{ latitude: 59.94, longitude: 30.31 }, { latitude: 60.10, longitude: 30.70 }], 48, 15));
        for (const p of [at(59.94, 30.31), at(60.10, 30.70)]) {
            verify(p.x >= 48 - 1e-6 && p.x <= 800 - 48 + 1e-6, p.x);
            verify(p.y >= 48 - 1e-6 && p.y <= 600 - 48 + 1e-6, p.y);
        }
        // Turning the map turns the markers' positions, never the markers.
        map.rotateTo(90);
        compare(map.mapRotation, 90);
        const marker = findChild(map, "marker2");
        const p = at(60.10, 30.70);
        tryVerify(() => {
            const centre = marker.mapToItem(map, 20, 20);
            return Math.abs(centre.x - p.x) <= 1 && Math.abs(centre.y - p.y) <= 1;
        }, 1000);
        compare(marker.rotation, 0);
        map.rotateTo(-30);
        compare(map.mapRotation, 330);
    }

    function test_nothingMovesWhenNotInteractive() {
        map.interactive = false;
        drag(400, 300, 500, 400, 4, 10, 120);
        mouseWheel(map, 400, 300, 0, 120);
        fuzzyPoint(at(59.94, 30.31), 400, 300, 1e-6);
        compare(map.zoom, 9);
        map.interactive = true;
    }
}
