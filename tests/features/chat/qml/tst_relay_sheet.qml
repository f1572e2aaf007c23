import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The relay map sheet opened from a bubble's relay chip, with a stand-in for the host's web page:
// the mirror's "/relay/<id>" address, the bar until the first page has finished, drags kept by
// the page, and every way of closing. Without an embedded view the chip opens the browser.
// Shares the container and radio with the other chat cases; uses chats of its own.
Item {
    id: root
    width: 900
    height: 700

    AppRouter {
        id: relayRouter
    }

    Component {
        id: relayFeedComponent
        ChatFeed {
            router: relayRouter
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "RelaySheet"
        when: windowShown

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        function chipOf(chat, body) {
            const list = item(chat, "messageList");
            let chip = null;
            tryVerify(() => {
                list.forceLayout();
                for (let i = 0; i < list.count; ++i) {
                    const bubble = list.itemAtIndex(i);
                    if (bubble && bubble.body === body)
                        chip = findChild(bubble, "bubbleRelayChip");
                }
                return chip !== null && chip.visible;
            }, 5000);
            return chip;
        }

        function openSheet(chat) {
            mouseClick(chipOf(chat, "через шлюзы"));
            const sheet = chat.relaySheet;
            verify(sheet !== null);
            tryVerify(() => sheet.opened, 3000);
            return sheet;
        }

        function init() {
            Rig.setMirrorActive(true);
            Rig.setSetting("mirror.address", "http://127.0.0.1:8123");
            Rig.setSetting("mirror.enabled", "true");
        }

        function cleanup() {
            Rig.setSetting("mirror.enabled", "false");
            Rig.setMirrorActive(false);
            Rig.setWebViewComponent("");
        }

        function test_a_sheet() {
            Rig.setWebViewComponent(Qt.resolvedUrl("RelayViewStandIn.qml"));
            Rig.storeNode(691, "Шлюзовой", false);
            Rig.storeRow({ from: 691, body: "через шлюзы", at: 0, radio: false, mirror: true,
                           mirrorId: 7, relayCount: 3 });
            Rig.markReadAt("dm:691", 100000);
            const chat = createTemporaryObject(relayFeedComponent, root, { chatId: "dm:691" });
            tryVerify(() => chat.model.ready, 5000);

            // A page that never finishes: the bar stays, "Готово" still closes the sheet.
            let sheet = openSheet(chat);
            compare(sheet.height, Math.round(root.height * 0.92));
            verify(item(sheet.contentItem, "sheetHandle").visible);
            compare(item(sheet.contentItem, "relayTitle").text, "Ретрансляции");
            let view = sheet.view;
            verify(view !== null);
            compare(String(view.url), "http://127.0.0.1:8123/relay/7");
            const bar = item(sheet.contentItem, "relayLoadingBar");
            verify(bar.visible);
            verify(bar.indeterminate);
            wait(300);
            verify(bar.visible);
            mouseClick(item(sheet.contentItem, "relayDoneButton"));
            tryVerify(() => chat.relaySheet === null, 3000);

            // The first finished page takes the bar away for good.
            sheet = openSheet(chat);
            view = sheet.view;
            const bar2 = item(sheet.contentItem, "relayLoadingBar");
            verify(bar2.visible);
            view.pageFinished();
            tryVerify(() => !bar2.visible, 1000);
            view.url = "http://127.0.0.1:8123/relay/8";
            view.pageFinished();
            verify(!bar2.visible);

            // A drag on the page belongs to the page: the sheet neither moves nor closes.
            const y = sheet.y;
            mouseDrag(view, view.width / 2, 40, 0, 300, Qt.LeftButton, Qt.NoModifier, 20);
            tryVerify(() => view.drags === 1, 2000);
            compare(sheet.y, y);
            verify(sheet.opened);

            // "Открыть в браузере" hands the page to the browser and keeps the sheet.
            const before = Rig.openedLinks().length;
            mouseClick(item(sheet.contentItem, "relayBrowserButton"));
            compare(Rig.openedLinks().length, before + 1);
            compare(Rig.openedLinks()[before], "http://127.0.0.1:8123/relay/7");
            verify(sheet.opened);

            // Esc, and a press outside, close it too.
            keyClick(Qt.Key_Escape);
            tryVerify(() => chat.relaySheet === null, 3000);
            sheet = openSheet(chat);
            mouseClick(root, root.width / 2, 10);
            tryVerify(() => chat.relaySheet === null, 3000);
            verify(chat.visible);
        }

        // A relay chip in the reactions sheet opens the map of that reaction.
        function test_c_fromTheReactionsSheet() {
            Rig.setWebViewComponent(Qt.resolvedUrl("RelayViewStandIn.qml"));
            Rig.storeNode(693, "Реакции", false);
            const target = Rig.storeRow({ from: 693, body: "с реакцией", at: 0 });
            Rig.storeRow({ from: 693, body: "👍", at: 5, replyId: target, emoji: 1, radio: false,
                           mirror: true, mirrorId: 11, relayCount: 2 });
            Rig.markReadAt("dm:693", 100000);
            const chat = createTemporaryObject(relayFeedComponent, root, { chatId: "dm:693" });
            tryVerify(() => chat.model.ready, 5000);
            const list = item(chat, "messageList");
            let chip = null;
            tryVerify(() => {
                list.forceLayout();
                for (let i = 0; i < list.count; ++i) {
                    const bubble = list.itemAtIndex(i);
                    if (bubble && bubble.body === "с реакцией")
                        chip = findChild(bubble, "reactionChip0");
                }
                return chip !== null && chip.visible;
            }, 5000);
            mouseClick(chip);
            const reactions = item(chat, "messageListPane").reactionsSheet;
            tryVerify(() => reactions.opened, 3000);
            let relayChip = null;
            tryVerify(() => {
                relayChip = findChild(reactions.contentItem, "reactionRelayChip");
                return relayChip !== null && relayChip.visible;
            }, 3000);
            mouseClick(relayChip);
            tryVerify(() => chat.relaySheet !== null && chat.relaySheet.opened, 3000);
            compare(String(chat.relaySheet.view.url), "http://127.0.0.1:8123/relay/11");
            tryVerify(() => !reactions.visible, 3000);
            chat.relaySheet.close();
            tryVerify(() => chat.relaySheet === null, 3000);
        }

        function test_b_noEmbeddedView() {
            Rig.storeNode(692, "Без просмотра", false);
            Rig.storeRow({ from: 692, body: "через шлюзы", at: 0, radio: false, mirror: true,
                           mirrorId: 9, relayCount: 1 });
            Rig.markReadAt("dm:692", 100000);
            // A mirror on an IPv6 address.
            Rig.setSetting("mirror.address", "http://[::1]:8123");
            const chat = createTemporaryObject(relayFeedComponent, root, { chatId: "dm:692" });
            tryVerify(() => chat.model.ready, 5000);
            const before = Rig.openedLinks().length;
            const chip = chipOf(chat, "через шлюзы");
            tryVerify(() => chat.model.relayMapUrl(Rig.messageId("через шлюзы")).length > 0, 3000);
            mouseClick(chip);
            compare(Rig.openedLinks().length, before + 1);
            compare(Rig.openedLinks()[before], "http://[::1]:8123/relay/9");
            tryCompare(chat, "relaySheet", null, 3000);
        }
    }
}
