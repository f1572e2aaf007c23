import QtQuick
import QtQuick.Controls
import QtTest
import Korvane

// An item's WindowPresence in the test's shown and active window: a popup over the whole window
// that declares its WindowCover as the chat's pages do covers it from its opening through its
// closing transition; a smaller popup without one covers nothing.
Item {
    id: root
    width: 800
    height: 600

    Item {
        id: watched
        anchors.fill: parent
    }

    Component {
        id: fullWindowComponent
        Popup {
            parent: Overlay.overlay
            width: parent ? parent.width : 0
            height: parent ? parent.height : 0
            modal: true
            // As the style's own popups do, it fades in and out.
            enter: Transition {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 100 }
            }
            exit: Transition {
                NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
            }

            WindowCover {
                item: contentItem
                active: visible
            }
        }
    }

    Component {
        id: menuComponent
        Popup {
            width: 100
            height: 100
        }
    }

    TestCase {
        name: "WindowPresence"
        when: windowShown

        function test_fullWindowPopupCoversTheWindow() {
            tryVerify(() => watched.WindowPresence.inFront);
            verify(watched.WindowPresence.exposed);
            verify(watched.WindowPresence.active);
            const page = createTemporaryObject(fullWindowComponent, root);
            page.open();
            // From the start of the opening, not from its end.
            verify(watched.WindowPresence.covered);
            verify(!watched.WindowPresence.inFront);
            tryVerify(() => page.opened);
            page.close();
            verify(!page.opened && page.visible);
            verify(watched.WindowPresence.covered);
            tryVerify(() => !page.visible);
            verify(!watched.WindowPresence.covered);
            verify(watched.WindowPresence.inFront);

            // Destroyed while open, it covers nothing any more.
            const gone = createTemporaryObject(fullWindowComponent, root);
            gone.open();
            verify(watched.WindowPresence.covered);
            gone.destroy();
            tryVerify(() => watched.WindowPresence.inFront);
        }

        function test_otherPopupsCoverNothing() {
            tryVerify(() => watched.WindowPresence.inFront);
            const menu = createTemporaryObject(menuComponent, root);
            menu.open();
            tryVerify(() => menu.opened);
            verify(watched.WindowPresence.inFront);
            menu.close();
            tryVerify(() => !menu.visible);
        }
    }
}
