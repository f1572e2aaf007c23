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
            const flick = item("journalFlick");
            return Math.abs(flick.contentY - Math.max(0, flick.contentHeight - flick.height)) < 1;
        }

        // The text of the row at the top of the view.
        function topRow() {
            const flick = item("journalFlick");
            const text = item("journalText");
            const at = text.positionAt(20, flick.contentY + 10);
            const all = text.getText(0, text.length);
            const start = all.lastIndexOf("\n", at - 1) + 1;
            const end = all.indexOf("\n", at);
            return all.substring(start, end < 0 ? all.length : end);
        }

        // A user's scroll by the wheel: `steps` notches up (positive) or down.
        function wheel(steps) {
            const flick = item("journalFlick");
            for (let i = 0; i < Math.abs(steps); ++i)
                mouseWheel(flick, flick.width / 2, flick.height / 2, 0, steps > 0 ? 120 : -120);
            tryCompare(flick, "moving", false, 3000);
        }

        function test_feedFollowsUntilTheUserScrollsAway() {
            Rig.fill(200);
            const flick = item("journalFlick");
            const chip = item("followChip");
            tryVerify(() => flick.contentHeight > flick.height * 3);
            tryVerify(atEnd);
            Rig.startFeed();
            wait(300);
            verify(atEnd(), "following the feed");
            verify(chip.selected);

            wheel(3);
            tryCompare(page.model, "follow", false, 3000);
            verify(!chip.selected);
            const top = topRow();
            const y = flick.contentY;
            wait(400);
            verify(page.model.totalCount > 210);
            compare(flick.contentY, y, "new lines leave the view alone");
            compare(topRow(), top);

            // Back to within 24 px of the end: following again, and the feed is followed.
            Rig.stopFeed();
            flick.contentY = flick.contentHeight - flick.height - 60;
            wheel(-1);
            tryCompare(page.model, "follow", true, 3000);
            verify(chip.selected);
            verify(atEnd());
            Rig.startFeed();
            wait(300);
            verify(page.model.totalCount > 230);
            tryVerify(atEnd, 2000);
        }

        function test_followChipJumpsToTheEnd() {
            Rig.fill(300);
            const flick = item("journalFlick");
            tryVerify(atEnd);
            page.model.follow = false;
            flick.contentY = 0;
            Rig.add("app", "ещё");
            compare(flick.contentY, 0);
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
            compare(item("journalText").length, 0);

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
            verify(/^\d\d:\d\d:\d\d лог ноды$/.test(item("journalText").text));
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
            compare(item("journalText").length, 0);
            Rig.add("node", "одна");
            compare(page.model.shownCount, 1);
            verify(/^\d\d:\d\d:\d\d одна$/.test(item("journalText").text));
        }

        function test_hostileLinesStayPlainTextOneRowEach() {
            Rig.add("app", "<b>жирный</b> <img src=\"x.png\"> &amp;");
            let big = "";
            while (big.length < 10240)
                big += "0123456789abcdef";
            Rig.add("radio", big);
            Rig.add("error", "a\nb\rc\u0007d\u2029e");
            compare(page.model.shownCount, 3);
            const text = item("journalText");
            const rows = text.getText(0, text.length).split("\n");
            compare(rows.length, 3);
            verify(rows[0].endsWith(" <b>жирный</b> <img src=\"x.png\"> &amp;"), rows[0]);
            compare(rows[1].length, 9 + big.length);
            verify(rows[2].endsWith(" a\u240ab\u240dc\u2407d\u21b5e"), rows[2]);
        }

        function test_selectionAcrossLinesIsCopied() {
            Rig.add("app", "первая");
            Rig.add("radio", "вторая");
            const text = item("journalText");
            text.forceActiveFocus();
            text.selectAll();
            keySequence(StandardKey.Copy);
            const rows = Rig.clipboard().split("\n");
            compare(rows.length, 2);
            verify(rows[0].endsWith(" первая") && rows[1].endsWith(" вторая"), Rig.clipboard());
        }

        function test_capKeepsTheViewSteady() {
            Rig.fill(5000);
            const flick = item("journalFlick");
            tryVerify(atEnd);
            wheel(10);
            tryCompare(page.model, "follow", false, 3000);
            flick.contentY = flick.contentHeight / 2;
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
