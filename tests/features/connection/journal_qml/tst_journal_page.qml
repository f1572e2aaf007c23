import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The journal page driven like a user: lines arriving, scrolling, chips and the actions.
Item {
    id: root
    width: 480
    height: 640

    Component {
        id: pageComponent
        JournalPage {
            width: root.width
            height: root.height
        }
    }

    TestCase {
        id: testCase
        name: "JournalPage"
        when: windowShown

        property var page: null

        function init() {
            Rig.stopFeed();
            Rig.clearJournal();
            page = createTemporaryObject(pageComponent, root);
            verify(page !== null);
        }
        function cleanup() {
            Rig.stopFeed();
        }

        function item(name) {
            const found = findChild(page, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        function atEnd() {
            return item("journalList").atYEnd;
        }

        // The text of the row at the top of the view.
        function topRow() {
            const list = item("journalList");
            return page.model.rowAt(list.indexAt(20, list.contentY + 12));
        }

        // A user's scroll by the wheel: `steps` notches up (positive) or down.
        function wheel(steps) {
            const list = item("journalList");
            for (let i = 0; i < Math.abs(steps); ++i)
                mouseWheel(list, list.width / 2, list.height / 2, 0, steps > 0 ? 120 : -120);
            tryCompare(list, "moving", false, 3000);
        }

        // Waits until the feed has brought `count` more lines. Its timer fires as often as the
        // event loop comes round, which on a busy machine is far less than fifty times a second.
        function fed(count) {
            const until = page.model.totalCount + count;
            tryVerify(() => page.model.totalCount >= until, 20000,
                      "the feed did not bring " + count + " lines");
        }

        function test_feedFollowsUntilTheUserScrollsAway() {
            Rig.fill(200);
            const flick = item("journalList");
            const chip = item("followChip");
            tryVerify(atEnd);
            Rig.startFeed();
            fed(10);
            // The rows of the newest lines are laid out now, not at the next frame.
            flick.forceLayout();
            verify(atEnd(), "following the feed");
            verify(chip.selected);

            wheel(3);
            tryCompare(page.model, "follow", false, 3000);
            verify(!chip.selected);
            const top = topRow();
            const y = flick.contentY;
            fed(10);
            flick.forceLayout();
            compare(flick.contentY, y, "new lines leave the view alone");
            compare(topRow(), top);

            // Back to within 24 px of the end: following again, and the feed is followed.
            Rig.stopFeed();
            flick.positionViewAtEnd();
            flick.contentY -= 60;
            wheel(-1);
            tryCompare(page.model, "follow", true, 3000);
            verify(chip.selected);
            verify(atEnd());
            Rig.startFeed();
            fed(10);
            tryVerify(atEnd, 2000);
        }

        function test_followChipJumpsToTheEnd() {
            Rig.fill(300);
            const flick = item("journalList");
            tryVerify(atEnd);
            page.model.follow = false;
            flick.positionViewAtBeginning();
            const top = flick.contentY;
            Rig.add("app", "ещё");
            compare(flick.contentY, top);
            mouseClick(item("followChip"));
            verify(page.model.follow);
            tryVerify(atEnd);
        }

        function test_nodeFilterWithoutNodeLinesAndCopy() {
            Rig.add("app", "приложение");
            Rig.add("error", "сбой");
            Rig.add("radio", "пакет");
            mouseClick(item("nodeOnlyChip"));
            verify(page.model.nodeOnly);
            compare(page.model.shownCount, 0);
            compare(item("journalList").count, 0);

            Rig.setClipboard("прежнее");
            mouseClick(item("journalCopy"));
            const copied = Rig.clipboard();
            compare(copied, Rig.expectedCopy());
            const rows = copied.split("\n");
            compare(rows.length, 3);
            verify(/^\d\d:\d\d:\d\d приложение$/.test(rows[0]), rows[0]);
            verify(/^\d\d:\d\d:\d\d сбой$/.test(rows[1]), rows[1]);
            compare(Rig.newestToast(), "Журнал скопирован");

            Rig.add("node", "лог ноды");
            compare(page.model.shownCount, 1);
            tryVerify(() => findChild(page, "journalRow") !== null);
            verify(/^\d\d:\d\d:\d\d лог ноды$/.test(item("journalRow").text));
        }

        function test_copyOfAnEmptyJournal() {
            Rig.setClipboard("прежнее");
            mouseClick(item("journalCopy"));
            compare(Rig.clipboard(), "");
            compare(Rig.newestToast(), "Журнал скопирован");
        }

        function test_clearThenOneNewLine() {
            Rig.fill(20);
            compare(page.model.shownCount, 20);
            mouseClick(item("journalClear"));
            compare(Rig.journalCount(), 0);
            compare(item("journalList").count, 0);
            Rig.add("node", "одна");
            compare(item("journalList").count, 1);
            tryVerify(() => findChild(page, "journalRow") !== null);
            verify(/^\d\d:\d\d:\d\d одна$/.test(item("journalRow").text));
        }

        function test_hostileLinesStayPlainTextOneRowEach() {
            Rig.add("app", "<b>жирный</b> <img src=\"x.png\"> &amp;");
            let big = "";
            while (big.length < 10240)
                big += "0123456789abcdef";
            Rig.add("radio", big);
            Rig.add("error", "a\nb\rc\u0007d\u2029e");
            compare(item("journalList").count, 3);
            const rows = [page.model.rowAt(0), page.model.rowAt(1), page.model.rowAt(2)];
            tryVerify(() => findChild(page, "journalRow") !== null);
            compare(item("journalRow").textFormat, TextEdit.PlainText);
            verify(rows[0].endsWith(" <b>жирный</b> <img src=\"x.png\"> &amp;"), rows[0]);
            compare(rows[1].length, 9 + big.length);
            verify(rows[2].endsWith(" a\u21b5b\u21b5c\ufffdd\u21b5e"), rows[2]);
        }

        function test_selectionAcrossLinesIsCopied() {
            Rig.add("app", "первая строка");
            Rig.add("radio", "вторая строка");
            Rig.add("node", "третья строка");
            const pointer = item("journalPointer");
            const list = item("journalList");
            tryCompare(list, "count", 3);
            // The rows' delegates come with the list's next layout.
            tryVerify(() => list.itemAtIndex(0) !== null && list.itemAtIndex(1) !== null);
            // From the start of the first row's text to the middle of the second row.
            const first = list.itemAtIndex(0);
            const second = list.itemAtIndex(1);
            const from = first.mapToItem(pointer, first.positionToRectangle(9).x + 1, first.height / 2);
            const to = second.mapToItem(pointer, second.positionToRectangle(15).x + 1, second.height / 2);
            mousePress(pointer, from.x, from.y);
            mouseMove(pointer, (from.x + to.x) / 2, (from.y + to.y) / 2);
            mouseMove(pointer, to.x, to.y);
            mouseRelease(pointer, to.x, to.y);
            verify(page.model.hasSelection);
            verify(/^первая строка\n\d\d:\d\d:\d\d вторая$/.test(page.model.selectedText),
                   page.model.selectedText);
            compare(first.selectedText, "первая строка");
            Rig.setClipboard("");
            keySequence(StandardKey.Copy);
            compare(Rig.clipboard(), page.model.selectedText);

            keySequence(StandardKey.SelectAll);
            keySequence(StandardKey.Copy);
            const rows = Rig.clipboard().split("\n");
            compare(rows.length, 3);
            verify(rows[2].endsWith(" третья строка"), rows[2]);
        }

        function test_repeatedLinesKeepTheViewAndTheSelection_data() {
            return [
                { tag: "a journal with room", fill: 300, dropped: 0 },
                { tag: "a full journal, lines dropped at the front", fill: 5000, dropped: 2 },
            ];
        }

        // The same queue report twice in one second while the user reads further up: the view
        // stays where it was, and so does the selection.
        function test_repeatedLinesKeepTheViewAndTheSelection(data) {
            Rig.fill(data.fill);
            const flick = item("journalList");
            tryVerify(atEnd);
            wheel(10);
            tryCompare(page.model, "follow", false, 3000);
            flick.positionViewAtIndex(data.fill - 100, ListView.Beginning);
            const top = topRow();
            verify(top.endsWith(" строка " + (data.fill - 100)), top);
            page.model.selectFrom(data.fill - 95, 3);
            page.model.selectTo(data.fill - 93, 8);
            const selected = page.model.selectedText;
            verify(selected.length > 10, selected);
            const y = flick.contentY;

            Rig.add("radio", "очередь: свободно 16/16");
            Rig.add("radio", "очередь: свободно 16/16");
            compare(page.model.shownCount, data.fill + 2 - data.dropped);
            compare(page.model.rowAt(page.model.shownCount - 1),
                    page.model.rowAt(page.model.shownCount - 2));
            waitForRendering(flick);
            compare(topRow(), top);
            if (data.dropped === 0)
                compare(flick.contentY, y);
            verify(page.model.hasSelection);
            compare(page.model.selectedText, selected);
            verify(!page.model.follow);
            verify(!atEnd());
        }

        function test_capKeepsTheViewSteady() {
            Rig.fill(5000);
            const flick = item("journalList");
            tryVerify(atEnd);
            wheel(10);
            tryCompare(page.model, "follow", false, 3000);
            flick.positionViewAtIndex(2500, ListView.Beginning);
            wait(50);
            const top = topRow();
            verify(top.indexOf("строка") > 0, top);
            for (let i = 0; i < 30; ++i)
                Rig.add("app", "новая " + i);
            compare(Rig.journalCount(), 5000);
            compare(page.model.shownCount, 5000);
            wait(50);
            compare(topRow(), top);
        }
    }
}
