import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The keys of a chat as a desktop user presses them, in the chat tab's page and with the pages
// above the shell drawn as the shell draws them: the arrows, Page Up and Page Down, Home and End
// from the list and from the composer, what they report as seen, older messages loaded at the
// old end, and no keys for a chat covered by another page. The cases run in name order and share
// one container and radio with the other chat cases; each uses chats of its own.
Item {
    id: root
    width: 1000
    height: 700

    AppRouter {
        id: testRouter
    }

    Component {
        id: viewsComponent

        Item {
            property real windowWidth: 1000

            width: root.width
            height: root.height

            RouteStackView {
                router: testRouter
                stack: testRouter.branchStack(0)
                windowWidth: parent.windowWidth
                anchors.fill: parent
            }
            RouteStackView {
                router: testRouter
                stack: testRouter.rootStack
                aboveShell: true
                visible: testRouter.rootStack.count > 0
                windowWidth: parent.windowWidth
                anchors.fill: parent
            }
        }
    }

    TestCase {
        id: testCase
        name: "ScrollKeys"
        when: windowShown

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        // Opens `chatId` in the chat tab, `width` wide, and waits for its list to be placed.
        function open(chatId, width) {
            testRouter.go("/chat/" + encodeURIComponent(chatId));
            const views = createTemporaryObject(viewsComponent, root, { windowWidth: width });
            verify(views !== null);
            let feed = null;
            tryVerify(() => {
                const page = findChild(views, "page:" + testRouter.location);
                feed = page ? findChild(page, "chatFeed") : null;
                return feed !== null && feed.model.ready;
            }, 5000);
            tryVerify(() => feed.model.canWrite, 5000);
            tryVerify(() => item(feed, "messageListPane").controller.positioned, 10000);
            // Nothing was clicked: the list has the keyboard of the page on screen.
            tryVerify(() => item(feed, "messageListKeys").activeFocus, 2000);
            return feed;
        }

        function listOf(feed) {
            return item(feed, "messageList");
        }

        function offsetOf(feed) {
            return item(feed, "messageListPane").controller.offset;
        }

        // The list moved by `distance` from `contentY`, towards the old end when positive.
        function verifyMoved(feed, contentY, distance, what) {
            const moved = contentY - listOf(feed).contentY;
            verify(Math.abs(moved - distance) < 0.5,
                   what + ": moved " + moved + ", not " + distance);
        }

        // Whether the built row `index` shows at least partly in the list's viewport.
        function onScreen(feed, index) {
            const list = listOf(feed);
            list.forceLayout();
            const row = list.itemAtIndex(index);
            if (!row)
                return false;
            const top = row.mapToItem(list, 0, 0).y;
            return top < list.height && top + row.height > 0;
        }

        function test_a_connect() {
            if (!Rig.radioReady()) {
                Rig.connectRadio();
                tryVerify(() => Rig.radioReady(), 10000);
            }
            Rig.storeNode(941, "Клавиши", false);
            Rig.storeTexts(941, "", 80, "строка", 0, 60);
            Rig.markAllRead("dm:941");
        }

        function test_b_keysFromTheList_data() {
            return [
                { tag: "narrow", width: 600 },
                { tag: "wide", width: 1000 },
            ];
        }

        // From the list: a line per arrow, a viewport per page key, Home to the oldest loaded
        // message, End back to the newest.
        function test_b_keysFromTheList(data) {
            const feed = open("dm:941", data.width);
            const list = listOf(feed);
            compare(offsetOf(feed), 0);
            let at = list.contentY;
            keyClick(Qt.Key_Up);
            verifyMoved(feed, at, 40, "Up");
            keyClick(Qt.Key_Up);
            verifyMoved(feed, at, 80, "Up twice");
            keyClick(Qt.Key_Down);
            verifyMoved(feed, at, 40, "Down");
            at = list.contentY;
            keyClick(Qt.Key_PageUp);
            verifyMoved(feed, at, list.height, "Page Up");
            keyClick(Qt.Key_PageUp);
            verifyMoved(feed, at, 2 * list.height, "Page Up twice");
            keyClick(Qt.Key_PageDown);
            verifyMoved(feed, at, list.height, "Page Down");

            keyClick(Qt.Key_Home);
            verify(onScreen(feed, list.count - 1), "the oldest message shows");
            verify(!onScreen(feed, 0));
            keyClick(Qt.Key_End);
            tryCompare(item(feed, "messageListPane").controller, "offset", 0, 2000);
            verify(onScreen(feed, 0));
            // At the bottom Down and Page Down go no further.
            at = list.contentY;
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_PageDown);
            compare(list.contentY, at);

            // Ctrl with Home and End does the same.
            keyClick(Qt.Key_Home, Qt.ControlModifier);
            verify(onScreen(feed, list.count - 1));
            keyClick(Qt.Key_End, Qt.ControlModifier);
            tryCompare(item(feed, "messageListPane").controller, "offset", 0, 2000);
        }

        // The composer keeps the keys that edit its text while it has any; Page Up, Page Down and
        // the Ctrl chords scroll the list from it all the same. A press on the list gives the
        // list the keyboard.
        function test_c_keysFromTheComposer() {
            const feed = open("dm:941", 1000);
            const list = listOf(feed);
            const field = item(feed, "composerField");
            mouseClick(field);
            verify(field.activeFocus);
            waitForRendering(feed);

            // Empty, it has no use for any of them.
            let at = list.contentY;
            keyClick(Qt.Key_Up);
            verifyMoved(feed, at, 40, "Up from the empty composer");
            keyClick(Qt.Key_PageUp);
            verifyMoved(feed, at, 40 + list.height, "Page Up from the empty composer");
            keyClick(Qt.Key_End);
            tryCompare(item(feed, "messageListPane").controller, "offset", 0, 2000);
            verify(field.activeFocus);

            keyClick("a");
            keyClick("b");
            compare(field.text, "ab");
            // The composer may grow with its text (the counter), the list then shrinks: both are
            // laid out before the list is measured.
            waitForRendering(feed);
            compare(offsetOf(feed), 0, "at the newest message");
            keyClick(Qt.Key_Home);
            compare(field.cursorPosition, 0, "Home in the text");
            keyClick(Qt.Key_Up);
            keyClick(Qt.Key_End);
            compare(field.cursorPosition, 2, "End in the text");
            compare(offsetOf(feed), 0, "the text keeps its keys");
            at = list.contentY;
            keyClick(Qt.Key_PageUp);
            verifyMoved(feed, at, list.height, "Page Up from the text");
            keyClick(Qt.Key_End, Qt.ControlModifier);
            tryCompare(item(feed, "messageListPane").controller, "offset", 0, 2000);
            compare(field.text, "ab", "the text after the list's keys");
            verify(field.activeFocus);

            // Pressed, the list takes the keyboard, the text stays.
            mouseClick(list, list.width / 2, list.height / 2);
            verify(item(feed, "messageListKeys").activeFocus);
            verify(!field.activeFocus);
            at = list.contentY;
            keyClick(Qt.Key_Up);
            verifyMoved(feed, at, 40, "Up after a press on the list");
            compare(field.text, "ab");
            field.text = "";
        }

        // A move by keys is the user's scroll: what it brings into view counts as read.
        function test_d_keysReportWhatShowsAsSeen() {
            Rig.storeNode(942, "Непрочитанное", false);
            Rig.storeTexts(942, "", 60, "строка", 0, 60);
            // Read up to "строка 10": the list opens there, the newer ones below the viewport.
            Rig.markReadAt("dm:942", 540);
            const feed = open("dm:942", 1000);
            const pane = item(feed, "messageListPane");
            verify(pane.controller.offset > listOf(feed).height);
            tryVerify(() => Rig.readMark("dm:942") > Rig.markText(540), 5000);
            const seen = Rig.readMark("dm:942");
            verify(seen < Rig.markText(59 * 60));

            keyClick(Qt.Key_PageDown);
            tryVerify(() => Rig.readMark("dm:942") > seen, 5000,
                      "the page brought in counts as read");
            for (let i = 0; i < 20 && pane.controller.offset > 0; ++i)
                keyClick(Qt.Key_PageDown);
            compare(pane.controller.offset, 0);
            tryCompare(feed.model, "unreadCount", 0, 5000);
            compare(Rig.readMark("dm:942"), Rig.markText(59 * 60));
        }

        // At the old end the keys load older messages as any scroll there does.
        function test_e_homeLoadsOlderMessages() {
            Rig.storeNode(943, "Старое", false);
            Rig.storeTexts(943, "", 150, "давнее", 0, 60);
            Rig.markAllRead("dm:943");
            const feed = open("dm:943", 1000);
            const list = listOf(feed);
            compare(list.count, 100);
            keyClick(Qt.Key_Home);
            tryCompare(list, "count", 150, 5000);
            verify(!feed.model.canLoadMore);
        }

        // Keys act in the order pressed, each from where the one before left the list, whether
        // the list is there yet or not: End and at once Page Up from far up is a page above the
        // newest message, also while the newest rows are still on their way.
        function test_g_pageUpRightAfterEnd_data() {
            return [
                { tag: "rows loaded", newer: false },
                { tag: "newest rows on their way", newer: true },
            ];
        }

        function test_g_pageUpRightAfterEnd(data) {
            const num = data.newer ? 945 : 944;
            Rig.storeNode(num, "По порядку", false);
            Rig.storeTexts(num, "", 300, "подряд", 0, 60);
            Rig.markAllRead("dm:" + num);
            const feed = open("dm:" + num, 1000);
            const list = listOf(feed);
            const pane = item(feed, "messageListPane");
            for (let i = 0; i < 3; ++i) {
                keyClick(Qt.Key_Home);
                waitForRendering(list);
            }
            verify(offsetOf(feed) > 5 * list.height, "far up: " + offsetOf(feed));
            if (data.newer) {
                // Away from the newest message the feed holds its rows: a new text stays out.
                tryVerify(() => feed.model.holdingRows, 5000);
                Rig.storeRow({ from: num, body: "новое внизу", at: 2 * 24 * 3600 });
                tryVerify(() => feed.model.unreadCount === 1, 5000);
                verify(!feed.model.reachesNewest);
            }
            keyClick(Qt.Key_End);
            keyClick(Qt.Key_PageUp);
            // Where End leaves it, Page Up moves a page up, and stays there. The offset is the
            // view's estimate of the distance to its newest end, taken from the rows it has laid
            // out; the rows Page Up builds may move that estimate by a few pixels.
            const aPageUp = () => Math.abs(offsetOf(feed) - list.height) < 5;
            tryVerify(() => feed.model.reachesNewest && aPageUp(), 5000,
                      "a page above the newest");
            for (let i = 0; i < 3; ++i)
                waitForRendering(list);
            verify(aPageUp(), "stays: " + offsetOf(feed));
            verify(!pane.controller.nearBottom);
            tryCompare(feed.model, "unreadCount", 0, 5000);
        }

        // The jump-to-bottom button is for the pointer: once clicked it goes, and the list still
        // has the keys.
        function test_h_keysAfterTheJumpButton() {
            const feed = open("dm:941", 1000);
            const list = listOf(feed);
            const pane = item(feed, "messageListPane");
            for (let i = 0; i < 3; ++i)
                keyClick(Qt.Key_PageUp);
            tryVerify(() => !pane.controller.nearBottom, 5000);
            const button = item(feed, "toBottomButton");
            mouseClick(button);
            tryVerify(() => pane.controller.nearBottom && offsetOf(feed) < 0.5, 5000);
            verify(!button.visible);
            verify(item(feed, "messageListKeys").activeFocus);
            const at = list.contentY;
            keyClick(Qt.Key_PageUp);
            verifyMoved(feed, at, list.height, "Page Up after the button");
        }

        // Keys go to the page on screen only: a page above the chat takes them, and the chat has
        // them again once it shows again.
        function test_f_noKeysForACoveredChat() {
            const feed = open("dm:941", 1000);
            const list = listOf(feed);
            const keys = item(feed, "messageListKeys");
            testRouter.push("/node/941");
            tryVerify(() => !keys.activeFocus);
            const at = list.contentY;
            for (const key of [Qt.Key_PageUp, Qt.Key_Up, Qt.Key_Home])
                keyClick(key);
            keyClick(Qt.Key_Home, Qt.ControlModifier);
            compare(list.contentY, at);

            testRouter.back();
            tryVerify(() => keys.activeFocus);
            keyClick(Qt.Key_PageUp);
            verifyMoved(feed, at, list.height, "Page Up once shown again");
        }
    }
}
