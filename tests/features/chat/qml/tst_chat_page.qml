import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Korvane
import KorvaneTest

// The chat tab driven like a user: tiles tapped and held, dialogs answered, texts typed and
// sent to the fake radio. The cases run in name order and share one container and radio.
Item {
    id: root
    width: 1000
    height: 700

    AppRouter {
        id: testRouter
    }

    Component {
        id: pageComponent
        ChatPage {
            router: testRouter
            height: root.height
        }
    }

    // The chat branch as the shell draws it: each page through the route-to-screen table.
    Component {
        id: stackComponent
        RouteStackView {
            router: testRouter
            stack: testRouter.branchStack(0)
            width: root.width
            height: root.height
        }
    }

    TestCase {
        id: testCase
        name: "ChatPage"
        when: windowShown

        function page(chatId, width) {
            const created = createTemporaryObject(pageComponent, root,
                                                  { chatId: chatId, windowWidth: width, width: width });
            verify(created !== null);
            return created;
        }

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        // Every visible item called `name` under `from`, top to bottom.
        function all(from, name) {
            const out = [];
            const walk = node => {
                for (let i = 0; i < node.children.length; ++i) {
                    const child = node.children[i];
                    if (child.objectName === name && child.visible)
                        out.push(child);
                    walk(child);
                }
            };
            walk(from);
            return out.sort((a, b) => a.mapToItem(root, 0, 0).y - b.mapToItem(root, 0, 0).y);
        }

        function tile(from, name, title) {
            return all(from, name).find(t => t.title === title) || null;
        }

        // Tiles are pressed once their column has placed them.
        function tap(target) {
            tryVerify(() => !isPolishScheduled(target.parent));
            mouseClick(target);
        }

        function longPress(target) {
            tryVerify(() => !isPolishScheduled(target.parent));
            mousePress(target);
            wait(1000);
            mouseRelease(target);
        }

        // The dialog called `name` when it is open, else null.
        function dialog(from, name) {
            const found = findChild(from, name);
            return found && found.opened ? found : null;
        }

        // The dialog called `name` has gone from the screen, its closing animation included.
        function gone(from, name) {
            const found = findChild(from, name);
            return !found || !found.visible;
        }

        function send(feed, text) {
            const field = item(feed, "composerField");
            mouseClick(field);
            field.text = text;
            mouseClick(item(feed, "sendButton"));
        }

        function test_a_listFromTheRadio() {
            Rig.connectRadio();
            tryVerify(() => Rig.radioReady(), 10000);
            Rig.storeMirrorOnly("эфир");
            Rig.storeTexts(42, "", 1, "привет", 0);
            Rig.markAllRead("dm:42");
            Rig.storeTexts(43, "", 99, "раз", 10);
            Rig.storeTexts(44, "", 100, "два", 200);

            const chat = page("", 1000);
            tryVerify(() => all(chat, "channelTile").length === 3, 5000);
            tryVerify(() => all(chat, "directTile").length === 3, 5000);
            verify(item(chat, "channelsHeader").visible);
            verify(item(chat, "directHeader").visible);
            // The order on screen once the list has placed its tiles: a tile just built may
            // still stand where the list's layout has not put it yet.
            const order = name => all(chat, name).map(t => t.title).join(", ");
            tryVerify(() => order("channelTile") === "LongFast, Тест канал, эфир", 5000,
                      order("channelTile"));
            compare(all(chat, "channelTile").map(t => t.subtitle),
                    ["основной", "канал 1", "только из зеркала"]);
            const mirrorTile = tile(chat, "channelTile", "эфир");
            verify(item(mirrorTile, "channelCloud").visible);
            verify(!item(tile(chat, "channelTile", "Тест канал"), "channelCloud").visible);
            compare(item(tile(chat, "channelTile", "Тест канал"), "channelAvatarText").text, "1");

            // Newest conversation first; the peer without a node row is named by its id.
            tryVerify(() => order("directTile") === "!0000002c, !0000002b, !0000002a", 5000,
                      order("directTile"));
            const unknown = tile(chat, "directTile", "!0000002a");
            compare(item(unknown, "avatarText").text, "?");
            compare(item(unknown, "directLock").name, "lock_open");
            compare(item(unknown, "directLock").tooltip, "Нет ключа — не зашифровано");
            compare(unknown.subtitle, "привет");
            tryVerify(() => all(tile(chat, "directTile", "!0000002b"), "unreadBadge").length === 1);
            verify(all(unknown, "unreadBadge").length === 0);
            compare(item(tile(chat, "directTile", "!0000002b"), "unreadBadgeText").text, "99");
            tryCompare(item(tile(chat, "directTile", "!0000002c"), "unreadBadgeText"), "text", "99+");

            // Wide, without a chat: the invitation beside the list.
            verify(item(chat, "chatPlaceholder").visible);
            compare(item(item(chat, "chatPlaceholder"), "emptyText").text, "Выберите канал или диалог");
        }

        function test_b_tapsReplaceTheLocation() {
            testRouter.go("/chat");
            const view = createTemporaryObject(stackComponent, root);
            tryVerify(() => findChild(view, "page:/chat") !== null);
            const list = findChild(view, "page:/chat");
            tryVerify(() => tile(list, "channelTile", "Тест канал") !== null, 5000);
            tap(tile(list, "channelTile", "Тест канал"));
            compare(testRouter.location, "/chat/%D1%82%D0%B5%D1%81%D1%82%20%D0%BA%D0%B0%D0%BD%D0%B0%D0%BB");
            compare(testRouter.branchStack(0).count, 2);
            const shown = findChild(view, "page:" + testRouter.location);
            verify(shown !== null);
            const chat = item(shown, "chatPage");
            compare(chat.chatId, "тест канал");
            tryCompare(item(chat, "feedTitle"), "text", "Тест канал");
            verify(tile(chat, "channelTile", "Тест канал").selected);

            // Another tile replaces the chat's page: the stack does not grow.
            tap(tile(chat, "channelTile", "LongFast"));
            compare(testRouter.location, "/chat/longfast");
            compare(testRouter.branchStack(0).count, 2);
        }

        function test_c_narrowShowsTheFeedAloneWideBoth() {
            testRouter.go("/chat/dm%3A42");
            const narrow = page("dm:42", 600);
            verify(item(narrow, "feedAlone").item !== null);
            verify(!item(narrow, "chatSplit").visible);
            verify(item(narrow, "listPane").item === null);
            verify(item(narrow, "feedBackButton").visible);
            tryCompare(item(narrow, "feedTitle"), "text", "!0000002a");
            // No key for the peer: the notice instead of the composer, and an open lock.
            tryCompare(item(narrow, "writeBlockNotice"), "text",
                       "Нет публичного ключа ноды — писать можно будет, когда придёт её NodeInfo.");
            verify(!item(narrow, "composer").visible);
            compare(item(narrow, "feedLock").name, "lock_open");
            mouseClick(item(narrow, "feedBackButton"));
            compare(testRouter.location, "/chat");

            const wide = page("dm:42", 1000);
            verify(item(wide, "chatSplit").visible);
            verify(item(wide, "feedBeside").item !== null);
            tryVerify(() => tile(wide, "directTile", "!0000002a") !== null, 5000);
            verify(tile(wide, "directTile", "!0000002a").selected);
            verify(!tile(wide, "directTile", "!0000002b").selected);
            verify(!item(item(wide, "feedBeside"), "feedBackButton").visible);
            verify(!item(wide, "chatPlaceholder").visible);
        }

        function test_d_hideAMirrorChannelOnlyWhenConfirmed() {
            testRouter.go("/chat");
            const chat = page("", 1000);
            tryVerify(() => tile(chat, "channelTile", "эфир") !== null, 5000);

            // A radio channel offers nothing on a long press.
            longPress(tile(chat, "channelTile", "LongFast"));
            verify(dialog(chat, "chatListDialog") === null);

            longPress(tile(chat, "channelTile", "эфир"));
            tryVerify(() => dialog(chat, "chatListDialog") !== null);
            compare(item(dialog(chat, "chatListDialog"), "confirmTitle").text, "Скрыть канал «эфир»?");
            compare(item(dialog(chat, "chatListDialog"), "confirmAction").text, "Скрыть");
            mouseClick(item(dialog(chat, "chatListDialog"), "confirmCancel"));
            tryVerify(() => gone(chat, "chatListDialog"));
            wait(100);
            compare(Rig.setting("chat.hiddenChannels"), "");
            verify(tile(chat, "channelTile", "эфир") !== null);

            longPress(tile(chat, "channelTile", "эфир"));
            tryVerify(() => dialog(chat, "chatListDialog") !== null);
            mouseClick(item(dialog(chat, "chatListDialog"), "confirmAction"));
            tryVerify(() => Rig.setting("chat.hiddenChannels") === "[\"эфир\"]", 5000);
            tryVerify(() => tile(chat, "channelTile", "эфир") === null, 5000);
            compare(testRouter.location, "/chat");
        }

        function test_e_deleteADirectChatOnlyWhenConfirmed() {
            testRouter.go("/chat/dm%3A42");
            const chat = page("dm:42", 1000);
            tryVerify(() => tile(chat, "directTile", "!0000002a") !== null, 5000);
            const before = Rig.directRows(42);
            verify(before > 0);

            longPress(tile(chat, "directTile", "!0000002a"));
            tryVerify(() => dialog(chat, "chatListDialog") !== null);
            const asked = dialog(chat, "chatListDialog");
            compare(item(asked, "confirmTitle").text, "Удалить переписку с «!0000002a»?");
            compare(item(asked, "confirmText").text,
                    "Все сообщения этого чата удалятся с этого устройства. У собеседника они останутся.");
            compare(item(asked, "confirmAction").text, "Удалить");
            compare(asked.actionColor, Theme.colors.error);
            compare(item(asked, "confirmAction").Material.background, Theme.colors.error);
            keyClick(Qt.Key_Escape);
            tryVerify(() => gone(chat, "chatListDialog"));
            wait(100);
            compare(Rig.directRows(42), before);

            longPress(tile(chat, "directTile", "!0000002a"));
            tryVerify(() => dialog(chat, "chatListDialog") !== null);
            mouseClick(item(dialog(chat, "chatListDialog"), "confirmAction"));
            tryVerify(() => Rig.directRows(42) === 0, 5000);
            tryVerify(() => tile(chat, "directTile", "!0000002a") === null, 5000);
            compare(testRouter.location, "/chat/dm%3A42");
            compare(Rig.directRows(43), 99);
        }

        function test_f_pingQuestionAndSending() {
            testRouter.go("/chat/longfast");
            const chat = page("longfast", 1000);
            const feed = item(chat, "feedBeside").item;
            tryCompare(item(feed, "feedTitle"), "text", "LongFast");
            tryVerify(() => feed.model.ready, 5000);
            const sentBefore = Rig.sentTexts().length;

            send(feed, "тест");
            tryVerify(() => dialog(feed, "pingDialog") !== null);
            let asked = dialog(feed, "pingDialog");
            compare(item(asked, "confirmTitle").text, "Отправить пинг в Services?");
            verify(item(asked, "confirmText").text.indexOf(
                       "Канала Services на ноде нет — добавьте его в настройках каналов.") > 0);
            verify(item(asked, "confirmCancel").visible);
            verify(item(asked, "confirmAction").visible);
            compare(item(asked, "confirmAction").text, "Всё равно отправить");
            verify(!item(asked, "confirmExtra").visible);
            mouseClick(item(asked, "confirmAction"));
            tryVerify(() => Rig.sentTexts().length === sentBefore + 1, 5000);
            compare(Rig.sentTexts()[sentBefore], "0|тест");
            tryCompare(item(feed, "composerField"), "text", "");

            // With a "services" slot the third answer sends there and opens that chat.
            Rig.storeChannel(2, "Services");
            tryVerify(() => tile(chat, "channelTile", "Services") !== null, 5000);
            send(feed, "тест");
            tryVerify(() => dialog(feed, "pingDialog") !== null);
            asked = dialog(feed, "pingDialog");
            verify(item(asked, "confirmText").text.indexOf("Канала Services") < 0);
            verify(item(asked, "confirmExtra").visible);
            compare(item(asked, "confirmExtra").text, "Отправить в Services");
            mouseClick(item(asked, "confirmExtra"));
            tryVerify(() => Rig.sentTexts().length === sentBefore + 2, 5000);
            compare(Rig.sentTexts()[sentBefore + 1], "2|тест");
            compare(testRouter.location, "/chat/services");

            // Elsewhere a ping goes at once.
            const other = page("тест канал", 1000);
            const otherFeed = item(other, "feedBeside").item;
            tryVerify(() => otherFeed.model.ready, 5000);
            send(otherFeed, "ping!");
            tryVerify(() => Rig.sentTexts().length === sentBefore + 3, 5000);
            verify(dialog(otherFeed, "pingDialog") === null);
            compare(Rig.sentTexts()[sentBefore + 2], "1|ping!");
        }

        function test_g_wordFilterMenu() {
            Rig.setSetting("messages.filter.words", "[\"реклама\"]");
            Rig.setSetting("messages.filter.on", "true");
            Rig.storeTexts(45, "тест канал", 2, "реклама тут", 500);
            const chat = page("тест канал", 1000);
            const feed = item(chat, "feedBeside").item;
            tryVerify(() => item(feed, "filterButton").visible, 5000);
            tryVerify(() => item(feed, "filterBadge").visible, 5000);
            compare(item(feed, "filterBadgeText").text, "2");
            mouseClick(item(feed, "filterButton"));
            const menu = item(feed, "filterMenu");
            tryVerify(() => menu.opened);
            compare(item(feed, "showFilteredItem").text, "Показать 2 отфильтрованных");
            verify(item(feed, "showFilteredItem").visible);
            compare(item(feed, "filterHereItem").text, "Отключить фильтрацию");
            mouseClick(item(feed, "filterHereItem"));
            tryVerify(() => Rig.setting("messages.filter.offChats") === "[\"тест канал\"]", 5000);
            tryVerify(() => !item(feed, "filterBadge").visible, 5000);
            compare(item(feed, "filterHereItem").text, "Включить фильтрацию");
            verify(!item(feed, "showFilteredItem").visible);
            Rig.setSetting("messages.filter.on", "false");
            tryVerify(() => !item(feed, "filterButton").visible, 5000);
        }

        function test_h_markupAndOddIdsStayLiteral() {
            Rig.storeChannel(3, "a/b%2F?#x");
            Rig.storeChannel(4, "<b>жирный</b>");
            testRouter.go("/chat");
            const view = createTemporaryObject(stackComponent, root);
            const list = findChild(view, "page:/chat");
            for (const name of ["a/b%2F?#x", "<b>жирный</b>"]) {
                tryVerify(() => tile(list, "channelTile", name) !== null, 5000);
                const shownTile = tile(list, "channelTile", name);
                compare(item(shownTile, "tileTitle").text, name);
                compare(item(shownTile, "tileTitle").textFormat, Text.PlainText);
                tap(shownTile);
                const chat = item(findChild(view, "page:" + testRouter.location), "chatPage");
                compare(chat.chatId, name.toLowerCase());
                tryCompare(item(chat, "feedTitle"), "text", name);
                compare(item(chat, "feedTitle").textFormat, Text.PlainText);
                testRouter.go("/chat");
            }

            // Too large for a node number: a channel known only from the mirror, not a node.
            testRouter.go("/chat/dm%3A99999999999");
            const odd = item(findChild(view, "page:/chat/dm%3A99999999999"), "chatPage");
            compare(odd.chatId, "dm:99999999999");
            tryCompare(item(odd, "feedTitle"), "text", "dm:99999999999");
            tryCompare(item(odd, "writeBlockNotice"), "text",
                       "Канал есть только в зеркале — писать в него нельзя.");
            verify(!item(odd, "feedLock").visible);

            // A broken escape is no chat at all.
            testRouter.go("/chat/%E0%A4");
            compare(testRouter.rootStack.count, 1);
            compare(testRouter.rootStack.topLocation, "/chat/%E0%A4");
            compare(testRouter.location, "/chat/%E0%A4");
        }

        function test_j_keyMismatchOpensTheNode() {
            Rig.storeNode(77, "Смена ключа", true);
            for (const width of [600, 1000]) {
                testRouter.go("/chat/dm%3A77");
                const chat = page("dm:77", width);
                const feed = width < 840 ? item(chat, "feedAlone").item : item(chat, "feedBeside").item;
                tryCompare(item(feed, "feedTitle"), "text", "Смена ключа");
                tryVerify(() => item(feed, "keyMismatchBar").visible, 5000);
                // A key is stored, so the chat can be written to and is encrypted.
                verify(item(feed, "composer").visible);
                compare(item(feed, "feedLock").name, "lock");
                compare(item(feed, "feedLock").tooltip, "Зашифровано");
                mouseClick(item(feed, "keyDetailsButton"));
                if (width < 840) {
                    compare(testRouter.location, "/node/77");
                    compare(testRouter.rootStack.count, 1);
                } else {
                    compare(testRouter.location, "/nodes/77");
                    compare(testRouter.rootStack.count, 0);
                }
            }
        }

        // With the link down the composer says so and sends nothing (a failure the sender
        // reports after a part was handed over is the feed's toast, checked with the models).
        function test_i_sendAfterTheLinkDropped() {
            const chat = page("тест канал", 1000);
            const feed = item(chat, "feedBeside").item;
            tryVerify(() => feed.model.ready, 5000);
            Rig.dropLink();
            tryVerify(() => !Rig.linkReady(), 5000);
            const sentBefore = Rig.sentTexts().length;
            const field = item(feed, "composerField");
            tryCompare(field, "placeholderText", "Подключитесь к ноде, чтобы писать", 5000);
            send(feed, "ещё");
            verify(!item(feed, "sendButton").enabled);
            keyClick(Qt.Key_Return);
            wait(200);
            compare(Rig.sentTexts().length, sentBefore);
            compare(field.text, "ещё");
        }
    }
}
