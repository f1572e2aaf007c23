import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The search inside a chat, opened from the feed's "Поиск": the hint, the results with their
// authors, clearing, and a chosen message older than the loaded feed, which the feed then loads,
// scrolls to and highlights. Shares the container and radio with the other chat cases; uses
// chats of its own.
Item {
    id: root
    width: 900
    height: 700

    AppRouter {
        id: searchRouter
    }

    Component {
        id: searchFeedComponent
        ChatFeed {
            router: searchRouter
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "ChatSearch"
        when: windowShown

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        function feed(chatId) {
            const created = createTemporaryObject(searchFeedComponent, root, { chatId: chatId });
            verify(created !== null);
            tryVerify(() => created.model.ready, 5000);
            tryVerify(() => item(created, "messageListPane").controller.positioned, 10000);
            return created;
        }

        function typeQuery(field, text) {
            field.selectAll();
            field.remove(0, field.length);
            field.insert(0, text);
        }

        function results(page) {
            const list = item(page, "searchResults");
            list.forceLayout();
            const out = [];
            for (let i = 0; i < list.count; ++i) {
                const row = list.itemAtIndex(i);
                if (row)
                    out.push(item(row, "resultBody").text + " | " + item(row, "resultMeta").text);
            }
            return out;
        }

        function test_a_searchAndJump() {
            Rig.storeNode(681, "Искатель", false);
            Rig.storeRow({ from: 681, body: "Иголка в СТОГЕ сена", at: 0 });
            Rig.storeRow({ outgoing: true, to: 681, body: "<b>стог</b> иголок", at: 5 });
            Rig.storeRow({ from: 681, body: "иголка", at: 6, emoji: 1, replyId: 1 });
            Rig.storeTexts(681, "", 300, "давнее", 100, 10);
            Rig.markReadAt("dm:681", 100000);
            const chat = feed("dm:681");
            compare(item(chat, "messageList").count, 100);

            mouseClick(item(chat, "searchButton"));
            const page = chat.searchPage;
            verify(page !== null);
            tryVerify(() => page.opened, 3000);
            const field = item(page, "searchField");
            tryVerify(() => field.activeFocus, 3000);
            const hint = item(page, "searchHint");
            const clear = item(page, "searchClearButton");
            verify(hint.visible);
            compare(hint.text, "Введите хотя бы 2 символа");
            verify(!clear.visible);

            // One letter between blanks: still the hint, no search.
            typeQuery(field, "  и  ");
            compare(page.model.query, "  и  ");
            verify(clear.visible);
            verify(!page.model.busy);
            compare(hint.text, "Введите хотя бы 2 символа");

            // Both words, any case, inside longer words; the reaction is never found.
            typeQuery(field, "ИГОЛ стог");
            tryVerify(() => !page.model.busy && page.model.resultQuery === "ИГОЛ стог", 5000);
            verify(!hint.visible);
            const rows = results(page);
            compare(rows.length, 2);
            verify(rows[0].startsWith("<b>стог</b> иголок | Вы · "), rows[0]);
            verify(rows[1].startsWith("Иголка в СТОГЕ сена | Искатель · "), rows[1]);
            verify(/ · .+, \d\d:\d\d$/.test(rows[1]), rows[1]);
            const list = item(page, "searchResults");
            verify(!item(list.itemAtIndex(0), "resultDivider").visible);
            verify(item(list.itemAtIndex(1), "resultDivider").visible);
            compare(item(list.itemAtIndex(1), "resultDivider").height, 1);

            typeQuery(field, "снегопад");
            tryVerify(() => !page.model.busy && page.model.resultQuery === "снегопад", 5000);
            verify(hint.visible);
            compare(hint.text, "Ничего не найдено");

            // "Очистить" empties the query and hides itself.
            mouseClick(clear);
            compare(field.text, "");
            compare(page.model.query, "");
            verify(!clear.visible);
            compare(hint.text, "Введите хотя бы 2 символа");

            // The oldest one, 300 messages behind the loaded feed: the page closes, the feed
            // loads far enough, scrolls to it and highlights it.
            typeQuery(field, "иголка сена");
            tryVerify(() => !page.model.busy && results(page).length === 1, 5000);
            mouseClick(item(page, "searchResults").itemAtIndex(0));
            tryVerify(() => chat.searchPage === null, 3000);
            tryVerify(() => chat.model.feedLimit >= 302, 5000);
            tryVerify(() => chat.model.bubbles.highlightedPacketId >= 0, 10000);
            const list2 = item(chat, "messageList");
            tryVerify(() => {
                list2.forceLayout();
                for (let i = 0; i < list2.count; ++i) {
                    const bubble = list2.itemAtIndex(i);
                    if (bubble && bubble.body === "Иголка в СТОГЕ сена")
                        return bubble.highlighted;
                }
                return false;
            }, 10000);
        }

        function test_b_backClosesWithNothing() {
            Rig.storeNode(682, "Назад", false);
            Rig.storeRow({ from: 682, body: "что-то", at: 0 });
            const chat = feed("dm:682");
            mouseClick(item(chat, "searchButton"));
            let page = chat.searchPage;
            tryVerify(() => page.opened, 3000);
            mouseClick(item(page, "searchBackButton"));
            tryVerify(() => chat.searchPage === null, 3000);
            compare(chat.model.jumpPacketId, -1);

            mouseClick(item(chat, "searchButton"));
            page = chat.searchPage;
            tryVerify(() => page.opened && item(page, "searchField").activeFocus, 3000);
            keyClick(Qt.Key_Escape);
            tryVerify(() => chat.searchPage === null, 3000);
            verify(chat.visible);
        }

        // The search covers the chat: a text that comes meanwhile stays unread, and a message
        // chosen there is where the chat goes, not the return to the first unread text under the
        // divider.
        function test_c_coveredChatGoesToTheChosenMessage() {
            Rig.storeNode(683, "Под поиском", false);
            Rig.storeRow({ from: 683, body: "старая иголка", at: 0 });
            Rig.storeTexts(683, "", 40, "прочитано", 10, 10);
            Rig.markReadAt("dm:683", 100000);
            const chat = feed("dm:683");
            const pane = item(chat, "messageListPane");
            tryCompare(chat.model, "unreadCount", 0, 5000);
            verify(pane.controller.nearBottom);

            mouseClick(item(chat, "searchButton"));
            const page = chat.searchPage;
            tryVerify(() => page.opened, 3000);
            let newest = -1;
            for (let i = 1; i <= 5; ++i)
                newest = Rig.storeRow({ from: 683, body: "пока ищу " + i, at: 200000 + i });
            tryVerify(() => chat.model.bubbles.indexOfPacket(newest) === 0, 5000);
            tryCompare(chat.model, "unreadCount", 5, 5000);

            typeQuery(item(page, "searchField"), "старая иголка");
            tryVerify(() => !page.model.busy && results(page).length === 1, 5000);
            mouseClick(item(page, "searchResults").itemAtIndex(0));
            tryVerify(() => chat.searchPage === null, 3000);
            tryVerify(() => chat.model.bubbles.highlightedPacketId >= 0, 10000);
            const list = item(chat, "messageList");
            tryVerify(() => {
                list.forceLayout();
                const top = list.itemAt(list.width / 2, list.contentY + list.height / 2);
                return top !== null && !pane.controller.nearBottom;
            }, 5000);
            // The chosen message stays on screen: the list did not go back to the divider.
            wait(0);
            list.forceLayout();
            let shownChosen = false;
            for (let i = 0; i < list.count; ++i) {
                const bubble = list.itemAtIndex(i);
                if (bubble && bubble.body === "старая иголка") {
                    const y = bubble.mapToItem(list, 0, 0).y;
                    shownChosen = y + bubble.height > 0 && y < list.height;
                }
            }
            verify(shownChosen, "the chosen message is not on screen");
        }
    }
}
