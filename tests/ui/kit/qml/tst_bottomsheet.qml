import QtQuick
import QtTest
import Korvane

// The bottom sheet: as tall as its item between its limits (or a fixed share of the window),
// scrolling an item that does not fit; closed by Esc, Alt+Left, the mouse's back button (on the
// sheet or outside it), a press outside and a drag of its handle far enough down, unless
// dragging is switched off; `closed` once per opening. A sheet
// of fixed height with a larger growRatio grows when its handle is dragged up.
Item {
    id: root
    width: 800
    height: 600

    Component {
        id: sheetComponent
        BottomSheet {
            property alias block: block

            Rectangle {
                id: block
                objectName: "sheetItem"
                implicitHeight: 200
                color: "steelblue"
            }
        }
    }

    TestCase {
        name: "BottomSheet"
        when: windowShown

        property int closings: 0

        function opened(properties) {
            const sheet = createTemporaryObject(sheetComponent, root, properties || {});
            verify(sheet !== null);
            closings = 0;
            sheet.closed.connect(() => closings += 1);
            sheet.open();
            tryVerify(() => sheet.opened);
            tryCompare(sheet, "dragOffset", 0);
            return sheet;
        }

        function test_heights_data() {
            return [
                // 28 for the handle strip, the item, 8 below it.
                { tag: "as tall as the item", item: 200, props: {}, height: 236, scrolls: false },
                { tag: "at least minHeight", item: 40, props: { minHeight: 300 }, height: 300,
                  scrolls: false },
                { tag: "at most 90 % of the window", item: 1000, props: {}, height: 540,
                  scrolls: true },
                { tag: "a lower limit", item: 1000, props: { maxHeightRatio: 0.5 }, height: 300,
                  scrolls: true },
                { tag: "a fixed share", item: 40, props: { heightRatio: 0.92 }, height: 552,
                  scrolls: false },
                { tag: "no handle, no drag", item: 200, props: { showHandle: false, dragToClose: false },
                  height: 216, scrolls: false },
            ];
        }

        function test_heights(data) {
            const sheet = opened(data.props);
            sheet.block.implicitHeight = data.item;
            compare(sheet.height, data.height);
            compare(sheet.y, root.height - data.height);
            compare(sheet.width, 640);
            compare(sheet.x, 80);
            compare(sheet.block.width, 640);
            compare(sheet.overflowing, data.scrolls);
            compare(findChild(sheet.contentItem, "sheetHandle").visible, sheet.showHandle);
            const body = findChild(sheet.contentItem, "sheetBody");
            compare(body.interactive, data.scrolls);
            if (data.scrolls) {
                compare(sheet.block.height, data.item);
                body.contentY = 200;
                compare(body.contentY, 200);
            } else {
                compare(sheet.block.height, body.height);
            }
        }

        function test_unscrolledItemFillsTheBody() {
            // A list scrolls by itself: it gets the body's height whatever it asks for.
            const sheet = opened({ scrollable: false, heightRatio: 0.5 });
            sheet.block.implicitHeight = 1000;
            const body = findChild(sheet.contentItem, "sheetBody");
            verify(!sheet.overflowing);
            compare(sheet.block.height, body.height);
            compare(sheet.height, 300);
        }

        function test_closing_data() {
            return [
                { tag: "Esc", how: "escape" },
                { tag: "Alt+Left", how: "altLeft" },
                { tag: "a press outside", how: "outside" },
                { tag: "the mouse's back button on its item", how: "backOnItem" },
                { tag: "the mouse's back button on its handle", how: "backOnHandle" },
                { tag: "the mouse's back button outside", how: "backOutside" },
                { tag: "close()", how: "close" },
            ];
        }

        function test_closing(data) {
            const sheet = opened();
            if (data.how === "escape")
                keyClick(Qt.Key_Escape);
            else if (data.how === "altLeft")
                keyClick(Qt.Key_Left, Qt.AltModifier);
            else if (data.how === "outside")
                mouseClick(root, 5, 5);
            else if (data.how === "backOnItem")
                mouseClick(sheet.block, 20, 20, Qt.BackButton);
            else if (data.how === "backOnHandle")
                mouseClick(findChild(sheet.contentItem, "sheetStrip"), 10, 10, Qt.BackButton);
            else if (data.how === "backOutside")
                mouseClick(root, 5, 5, Qt.BackButton);
            else
                sheet.close();
            tryVerify(() => !sheet.visible);
            compare(closings, 1);

            // It opens again at its place, and closes once more.
            sheet.open();
            tryVerify(() => sheet.opened);
            tryCompare(sheet, "dragOffset", 0);
            compare(sheet.y, root.height - sheet.height);
            sheet.close();
            tryVerify(() => !sheet.visible);
            compare(closings, 2);
        }

        function test_dragToClose_data() {
            return [
                { tag: "a short drag springs back", dragToClose: true, by: 30, closes: false },
                { tag: "a long drag closes", dragToClose: true, by: 150, closes: true },
                { tag: "dragging switched off", dragToClose: false, by: 150, closes: false },
            ];
        }

        function test_dragToClose(data) {
            const sheet = opened({ dragToClose: data.dragToClose });
            const strip = findChild(sheet.contentItem, "sheetStrip");
            verify(strip !== null);
            mouseDrag(strip, strip.width / 2, strip.height / 2, 0, data.by);
            if (data.closes) {
                tryVerify(() => !sheet.visible);
                compare(closings, 1);
            } else {
                wait(50);
                verify(sheet.opened);
                compare(sheet.dragOffset, 0);
                compare(closings, 0);
            }
        }
    
        function test_growsUpToItsLimit() {
            const sheet = opened({ heightRatio: 0.5, growRatio: 0.8, dragToClose: false });
            compare(sheet.height, 300);
            const strip = findChild(sheet.contentItem, "sheetStrip");
            mouseDrag(strip, strip.width / 2, strip.height / 2, 0, -400);
            tryCompare(sheet, "height", 480);
            compare(sheet.y, root.height - 480);
            // Down takes the growth back; without dragToClose it goes no further.
            mouseDrag(strip, strip.width / 2, strip.height / 2, 0, 400);
            tryCompare(sheet, "height", 300);
            compare(sheet.dragOffset, 0);
            verify(sheet.opened);
            mouseDrag(strip, strip.width / 2, strip.height / 2, 0, -100);
            tryVerify(() => sheet.height > 300);
            // It opens again at its fixed height.
            sheet.close();
            tryVerify(() => !sheet.visible);
            sheet.open();
            tryVerify(() => sheet.opened);
            compare(sheet.height, 300);
        }

        function test_aFixedSheetWithoutGrowRatioDoesNotGrow() {
            const sheet = opened({ heightRatio: 0.5 });
            const strip = findChild(sheet.contentItem, "sheetStrip");
            mouseDrag(strip, strip.width / 2, strip.height / 2, 0, -200);
            wait(50);
            compare(sheet.height, 300);
            verify(sheet.opened);
        }
    }
}
