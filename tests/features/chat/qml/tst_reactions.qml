import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// Reactions in a chat against the fake radio and a real node database: the chips under a
// bubble, the who-reacted sheet they open, and the emoji picker of the message menu.
Item {
    id: root
    width: 1000
    height: 1000

    AppRouter {
        id: reactionsRouter
    }

    Component {
        id: reactionsFeed
        ChatFeed {
            router: reactionsRouter
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "Reactions"
        when: windowShown

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        function feed(chatId) {
            const created = createTemporaryObject(reactionsFeed, root, { chatId: chatId });
            verify(created !== null);
            tryVerify(() => created.model.ready && created.model.canWrite, 5000);
            const pane = item(created, "messageListPane");
            tryVerify(() => pane.controller.positioned, 10000);
            return created;
        }

        function bubbleOf(page, packetId) {
            const index = page.model.bubbles.indexOfPacket(packetId);
            verify(index >= 0, "no bubble of packet " + packetId);
            const list = item(page, "messageList");
            list.positionViewAtIndex(index, ListView.Contain);
            list.forceLayout();
            const found = list.itemAtIndex(index);
            verify(found !== null);
            return found;
        }

        function test_a_connect() {
            if (!Rig.radioReady()) {
                Rig.connectRadio();
                tryVerify(() => Rig.radioReady(), 10000);
            }
        }

        function test_b_chipsOpenTheSheetOnTheirTab() {
            Rig.storeNode(801, "Реакции", false);
            Rig.storeNode(802, "Второй", false);
            const channel = { key: "longfast", channel: 0 };
            const target = Rig.storeRow(Object.assign({ from: 801, body: "оцените", at: 0 },
                                                      channel));
            Rig.storeRow(Object.assign({ from: 801, body: "👍", at: 10, replyId: target,
                                         emoji: 1 }, channel));
            for (const from of [802, 803, 804])
                Rig.storeRow(Object.assign({ from: from, body: "❤️", at: 20 + from - 800,
                                             replyId: target, emoji: 1 }, channel));
            Rig.markReadAt("longfast", 100000);
            const page = feed("longfast");
            const bubble = bubbleOf(page, target);
            tryVerify(() => findChild(bubble, "reactionChip1") !== null, 5000);
            const thumbs = item(bubble, "reactionChip0");
            compare(thumbs.Accessible.name, "👍: 1. Показать, кто поставил");
            verify(!item(thumbs, "reactionCount").visible);
            compare(item(item(bubble, "reactionChip1"), "reactionCount").text, "3");

            // The second chip opens the third tab: "Все" comes first.
            mouseClick(item(bubble, "reactionChip1"));
            const sheet = item(page, "messageListPane").reactionsSheet;
            tryVerify(() => sheet.opened, 3000);
            compare(item(sheet.contentItem, "reactionsPages").currentIndex, 2);
            compare(sheet.model.tabs.map(t => t.text), ["Все 4", "👍 1", "❤️ 3"]);
            verify(item(sheet.contentItem, "reactionsTabBar").visible);
            // 4 × 72 + 16 in a 1000-pixel window.
            compare(item(sheet.contentItem, "reactionsBox").height, 304);
            // A sender without a node row: its id as the title, "?" on the avatar.
            const rows = sheet.model.rowsOf(2);
            compare(rows.map(r => r.title), ["Второй", "!00000323", "!00000324"]);
            sheet.close();
            tryVerify(() => !sheet.visible, 3000);
        }

        function test_c_pickerSendsAReaction() {
            Rig.storeNode(811, "Эмодзи", false);
            const target = Rig.storeRow({ from: 811, body: "выбери", at: 0 });
            Rig.markReadAt("dm:811", 100000);
            const page = feed("dm:811");
            const pane = item(page, "messageListPane");
            const menu = item(page, "messageMenu");
            const picker = pane.emojiPicker;
            const openPicker = () => {
                mouseClick(item(bubbleOf(page, target), "bubbleBox"), 20, 10, Qt.RightButton);
                tryVerify(() => menu.opened, 3000);
                mouseClick(item(menu.contentItem, "otherEmojiButton"));
                tryVerify(() => picker.opened, 3000);
            };

            // Closed without a choice: nothing goes out.
            const before = Rig.sentPackets().length;
            openPicker();
            keyClick(Qt.Key_Escape);
            tryVerify(() => !picker.visible, 3000);
            wait(200);
            compare(Rig.sentPackets().length, before);

            // A search and a tap: the emoji goes out as a reaction to the message.
            openPicker();
            const search = item(picker.contentItem, "emojiSearch");
            search.text = "огонь";
            const grid = item(picker.contentItem, "emojiGrid");
            tryVerify(() => grid.count > 0, 3000);
            let fire = -1;
            for (let i = 0; i < picker.model.count; ++i)
                if (picker.model.emojiAt(i) === "🔥")
                    fire = i;
            verify(fire >= 0);
            grid.positionViewAtIndex(fire, GridView.Contain);
            grid.forceLayout();
            mouseClick(grid.itemAtIndex(fire));
            tryVerify(() => !picker.visible, 3000);
            tryVerify(() => Rig.sentPackets().length === before + 1, 5000);
            verify(Rig.sentPackets()[before].endsWith("|" + target + "|1|🔥"),
                   Rig.sentPackets()[before]);
        }
    }
}
