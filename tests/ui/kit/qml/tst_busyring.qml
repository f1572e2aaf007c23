import QtQuick
import QtQuick.Window
import QtTest
import Korvane

// The kit's busy ring appears and goes at once, in the window and out of it (a page of a hidden
// tab, a closed sheet). The style's ring faded by a render-thread animator, which out of a window
// never started nor ended, and kept the window drawing frames for it.
Item {
    id: root
    width: 400
    height: 300

    Component {
        id: ringComponent
        BusyRing {
            running: true
        }
    }

    TestCase {
        name: "BusyRing"
        when: windowShown

        function test_appearsAndGoesAtOnce_data() {
            return [
                { tag: "in the window", inWindow: true },
                { tag: "out of the window", inWindow: false }
            ];
        }

        function test_appearsAndGoesAtOnce(data) {
            const ring = createTemporaryObject(ringComponent, data.inWindow ? root : null);
            verify(ring.contentItem.visible);
            compare(ring.contentItem.opacity, 1);
            compare(ring.Window.window !== null, data.inWindow);

            ring.running = false;
            compare(ring.contentItem.opacity, 0);
            verify(!ring.contentItem.visible);

            // Into the window while stopped: nothing shows, and nothing is left to animate.
            ring.parent = root;
            verify(ring.Window.window !== null);
            verify(!ring.contentItem.visible);
            waitForRendering(root);
            verify(!ring.contentItem.visible);

            ring.running = true;
            verify(ring.contentItem.visible);
            compare(ring.contentItem.opacity, 1);
        }
    }
}
