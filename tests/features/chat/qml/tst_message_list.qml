import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The message list of one chat against the fake radio and a real node database: bubbles grouped
// by sender and time, entry positioning at the oldest unread message (60, 200 and 2,000 unread,
// a first unread message deleted meanwhile), what is reported as seen (also in a window the user
// is away from), the jump-to-bottom button, quote jumps with their highlight, mentions, delivery and sources,
// the message menu and hostile texts. The cases run in name order and share one container and
// radio with the other chat cases; each uses chats of its own.
Item {
    id: root
    width: 1000
    height: 700

    AppRouter {
        id: testRouter
    }

    Component {
        id: feedComponent
        ChatFeed {
            router: testRouter
            width: root.width
            height: root.height
        }
    }

    TestCase {
        id: testCase
        name: "MessageList"
        when: windowShown

        // A peer with a key, so that its direct chat can be written to.
        function peer(num, name) {
            Rig.storeNode(num, name, false);
        }

        function feed(chatId) {
            const created = createTemporaryObject(feedComponent, root, { chatId: chatId });
            verify(created !== null);
            tryVerify(() => created.model.ready, 5000);
            // Every peer of these cases has a key: its chat shows the composer instead of the
            // write notice once the peer's row is read, which changes the list's height.
            if (chatId.startsWith("dm:"))
                tryVerify(() => created.model.canWrite, 5000);
            const pane = item(created, "messageListPane");
            tryVerify(() => pane.controller.positioned, 10000);
            return created;
        }

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        function listOf(page) {
            return item(page, "messageList");
        }

        // The built bubble item at `index` (0 = newest), laid out.
        function bubbleAt(page, index) {
            const list = listOf(page);
            list.forceLayout();
            const found = list.itemAtIndex(index);
            verify(found !== null, "bubble " + index + " is not built");
            return found;
        }

        // The built bubble item whose message body is `body`, or null.
        function bubbleWith(page, body) {
            const list = listOf(page);
            list.forceLayout();
            for (let i = 0; i < list.count; ++i) {
                const found = list.itemAtIndex(i);
                if (found && found.body === body)
                    return found;
            }
            return null;
        }

        // The bubble item of packet `packetId`, brought into view first.
        function bubbleOfPacket(page, packetId) {
            const index = page.model.bubbles.indexOfPacket(packetId);
            verify(index >= 0, "no bubble of packet " + packetId);
            const list = listOf(page);
            list.positionViewAtIndex(index, ListView.Beginning);
            return bubbleAt(page, index);
        }

        // Brings `bubble` wholly into the list's view and waits for the frame: hovering needs
        // the item under the pointer where it is drawn.
        function reveal(page, bubble) {
            const list = listOf(page);
            list.positionViewAtIndex(bubble.index, ListView.Contain);
            list.forceLayout();
            waitForRendering(list);
        }

        // Every visible item called `name` under `from`.
        function visibleNamed(from, name) {
            const out = [];
            const walk = node => {
                for (let i = 0; i < node.children.length; ++i) {
                    const child = node.children[i];
                    if (!child.visible)
                        continue;
                    if (child.objectName === name)
                        out.push(child);
                    walk(child);
                }
            };
            walk(from);
            return out;
        }

        // Whether `from` holds a visible item called `name` (parts built only where they show).
        function shows(from, name) {
            const found = findChild(from, name);
            return found !== null && found.visible;
        }

        // The visible corner patches of a bubble: "tl", "tr", "bl", "br".
        function tightCorners(bubble) {
            const names = [["cornerTopLeft", "tl"], ["cornerTopRight", "tr"],
                           ["cornerBottomLeft", "bl"], ["cornerBottomRight", "br"]];
            return names.filter(n => shows(bubble, n[0])).map(n => n[1]);
        }

        // Where a bubble's box stands in the list's viewport: its top and bottom, 0 = top edge.
        function boxSpan(page, bubble) {
            const box = item(bubble, "bubbleBox");
            const top = box.mapToItem(listOf(page), 0, 0).y;
            return { top: top, bottom: top + box.height };
        }

        // The newest bubble whose text shows at least partly in the list's viewport (0 = the
        // newest): what counts as seen, not a row's gaps or chips; -1 for none.
        function newestOnScreen(page) {
            const list = listOf(page);
            list.forceLayout();
            for (let i = 0; i < list.count; ++i) {
                const found = list.itemAtIndex(i);
                if (!found || !found.visible)
                    continue;
                const text = textBand(list, found);
                if (text.top < list.height && text.bottom > 0)
                    return i;
            }
            return -1;
        }

        // Where the text of `bubble` (or the note that stands for a collapsed one) stands in the
        // viewport of `list`: its top and bottom, 0 = top edge.
        function textBand(list, bubble) {
            const text = shows(bubble, "hiddenBody") ? findChild(bubble, "hiddenBody")
                                                     : findChild(bubble, "bubbleBody");
            const top = text.mapToItem(list, 0, 0).y;
            return { top: top, bottom: top + text.height };
        }

        // The oldest bubble whose text shows at least partly in the list's viewport; -1 for none.
        function oldestOnScreen(page) {
            const list = listOf(page);
            const newest = newestOnScreen(page);
            let oldest = newest;
            for (let i = newest + 1; newest >= 0 && i < list.count; ++i) {
                const found = list.itemAtIndex(i);
                if (!found)
                    break;
                const text = textBand(list, found);
                if (text.bottom <= 0)
                    break;
                if (text.top < list.height)
                    oldest = i;
            }
            return oldest;
        }

        // Some item under `item` waits to be laid out at the next frame.
        function polishPending(item) {
            if (isPolishScheduled(item))
                return true;
            for (let i = 0; i < item.children.length; ++i) {
                if (polishPending(item.children[i]))
                    return true;
            }
            return false;
        }

        // What the chat says agrees with what it shows: each text that counts as unread (the
        // newest `unreadCount` bubbles, all received) shows, or the jump button counts it.
        function agreesWithItself(page) {
            const button = item(page, "toBottomButton");
            const unread = page.model.unreadCount;
            if (unread === 0 || button.visible)
                return true;
            return page.model.reachesNewest && newestOnScreen(page) === 0
                && oldestOnScreen(page) >= unread - 1;
        }

        // The divider of `bubble` stands in the upper part of the list's viewport, the bubble's
        // box under it wholly on screen.
        function verifyDividerNearTop(page, bubble) {
            const list = listOf(page);
            verify(shows(bubble, "newDivider"), "no divider over " + bubble.body);
            const top = item(bubble, "newDivider").mapToItem(list, 0, 0).y;
            verify(top >= 0 && top < list.height * 0.3, "divider at " + top);
            const span = boxSpan(page, bubble);
            verify(span.top >= 0 && span.bottom <= list.height, "bubble at " + span.top);
            compare(visibleNamed(list, "newDivider").length, 1);
        }

        function test_a_connect() {
            if (!Rig.radioReady()) {
                Rig.connectRadio();
                tryVerify(() => Rig.radioReady(), 10000);
            }
        }

        function test_b_groupsOfOneSender() {
            peer(601, "Группа");
            Rig.storeTexts(601, "", 3, "группа", 1000, 120);
            Rig.markReadAt("dm:601", 100000);
            const page = feed("dm:601");
            tryCompare(listOf(page), "count", 3);
            const expected = [
                // newest: the avatar, a tight upper corner on the left, 1 above and 4 below
                { author: false, avatar: true, corners: ["tl"], above: 1, below: 4 },
                { author: false, avatar: false, corners: ["tl", "bl"], above: 1, below: 1 },
                // oldest: the author line, a tight lower corner
                { author: true, avatar: false, corners: ["bl"], above: 4, below: 1 },
            ];
            for (let i = 0; i < 3; ++i) {
                const bubble = bubbleAt(page, i);
                compare(item(bubble, "authorLine").visible, expected[i].author, "author " + i);
                // The sender's node row may come a moment after the messages.
                if (expected[i].author)
                    tryCompare(item(bubble, "authorLine"), "text", "Группа", 3000);
                compare(shows(bubble, "bubbleAvatar"), expected[i].avatar, "avatar " + i);
                compare(tightCorners(bubble), expected[i].corners, "corners " + i);
                compare(item(bubble, "bubbleBox").y, expected[i].above, "above " + i);
                compare(item(bubble, "bubbleRow").height,
                        expected[i].above + item(bubble, "bubbleBox").height + expected[i].below);
                // Incoming bubbles stand at the left, after the avatar column.
                compare(item(bubble, "bubbleBox").x, 52);
                compare(item(bubble, "bubbleBox").radius, 16);
            }
            // Three bubbles fit: the list stands at its bottom, without the jump-to-bottom button.
            compare(item(page, "messageListPane").controller.offset, 0);
            verify(!item(page, "toBottomButton").visible);
            // One day chip, over the oldest bubble.
            verify(shows(bubbleAt(page, 2), "dayChip"));
            verify(!shows(bubbleAt(page, 0), "dayChip"));

            // A fourth message: the former newest becomes a middle one and hands the avatar on.
            const before = bubbleAt(page, 0);
            Rig.storeRow({ from: 601, body: "четвёртое", at: 1360 });
            tryCompare(listOf(page), "count", 4, 5000);
            compare(bubbleAt(page, 1), before);
            tryVerify(() => !shows(before, "bubbleAvatar"));
            compare(tightCorners(before), ["tl", "bl"]);
            verify(shows(bubbleAt(page, 0), "bubbleAvatar"));
            compare(bubbleAt(page, 0).body, "четвёртое");
        }

        function test_c_apartOrAcrossMidnightStandAlone() {
            peer(602, "Порознь");
            const midnight = Rig.secondsToMidnight();
            // 301 s apart, then 2 minutes apart across midnight.
            Rig.storeRow({ from: 602, body: "раз", at: 1000 });
            Rig.storeRow({ from: 602, body: "два", at: 1301 });
            Rig.storeRow({ from: 602, body: "до полуночи", at: midnight - 60 });
            Rig.storeRow({ from: 602, body: "после полуночи", at: midnight + 60 });
            Rig.markReadAt("dm:602", 1000000);
            const page = feed("dm:602");
            tryCompare(listOf(page), "count", 4);
            for (let i = 0; i < 4; ++i) {
                const bubble = bubbleAt(page, i);
                verify(item(bubble, "authorLine").visible, "author " + i);
                verify(shows(bubble, "bubbleAvatar"), "avatar " + i);
                compare(tightCorners(bubble), [], "corners " + i);
            }
            // A day chip where each day starts.
            compare(visibleNamed(listOf(page), "dayChip").length, 2);
            verify(shows(bubbleWith(page, "после полуночи"), "dayChip"));
            verify(!shows(bubbleWith(page, "до полуночи"), "dayChip"));
        }

        function test_d_entryStepsToTheOldestUnread() {
            peer(611, "Четыреста");
            // "сообщение 1" .. "сообщение 400", 10 s apart; read up to "сообщение 100".
            Rig.storeTexts(611, "", 400, "сообщение", 0, 10);
            Rig.markReadAt("dm:611", 995);
            const page = feed("dm:611");
            const list = listOf(page);
            const pane = item(page, "messageListPane");
            // 300 unread: the feed holds them and 50 more (and the next page once the list
            // stands near its old end).
            verify(page.model.feedLimit >= 350);
            verify(list.count >= 350);

            const first = bubbleWith(page, "сообщение 101");
            verify(first !== null, "the oldest unread bubble is built");
            compare(first.index, 299);
            verify(shows(first, "newDivider"));
            compare(item(first, "newDividerText").text, "Новые сообщения");
            compare(visibleNamed(list, "newDivider").length, 1);
            // Near the top of the viewport, the unread messages below it.
            const top = first.mapToItem(list, 0, 0).y;
            verify(top >= -1 && top < list.height * 0.15, "top " + top);
            verify(pane.controller.offset > 3 * list.height);
            verify(!pane.controller.nearBottom);
            verify(item(page, "toBottomButton").visible);

            // What is on screen counts as read; the divider keeps its place for the visit.
            tryVerify(() => Rig.readMark("dm:611") > Rig.markText(995), 5000);
            verify(Rig.readMark("dm:611") < Rig.markText(3990));
            tryVerify(() => page.model.unreadCount > 0 && page.model.unreadCount < 300, 5000);
            compare(item(page, "unreadBadgeText").text, String(page.model.unreadCount));
            verify(item(page, "unreadBadge").visible);
            // A text that comes while the reader is away waits below the rows loaded: only the
            // count follows it, and the divider keeps its place.
            const unreadBefore = page.model.unreadCount;
            const newest = Rig.storeRow({ from: 611, body: "ещё одно", at: 5000 });
            tryCompare(page.model, "unreadCount", unreadBefore + 1, 5000);
            verify(!page.model.reachesNewest);
            compare(page.model.bubbles.indexOfPacket(newest), -1);
            verify(shows(bubbleWith(page, "сообщение 101"), "newDivider"));
            compare(visibleNamed(list, "newDivider").length, 1);

            // From far away the button jumps; everything then counts as read.
            mouseClick(item(page, "toBottomButton"));
            tryVerify(() => Rig.readMark("dm:611") === Rig.markText(5000), 5000);
            tryVerify(() => pane.controller.nearBottom);
            tryCompare(page.model, "unreadCount", 0, 5000);
            verify(!item(page, "unreadBadge").visible);
            verify(!item(page, "toBottomButton").visible);
            // There the list follows what comes, and it counts as read.
            const following = Rig.storeRow({ from: 611, body: "и ещё", at: 5010 });
            tryVerify(() => page.model.bubbles.indexOfPacket(following) === 0, 5000);
            tryCompare(page.model, "unreadCount", 0, 5000);
            verify(!page.model.holdingRows);

            // The button shows from 150 px away from the bottom; from near it scrolls back.
            list.contentY -= 149 - pane.controller.offset;
            compare(Math.round(pane.controller.offset), 149);
            verify(pane.controller.nearBottom);
            verify(!item(page, "toBottomButton").visible);
            list.contentY -= 1;
            verify(!pane.controller.nearBottom);
            verify(item(page, "toBottomButton").visible);
            mouseClick(item(page, "toBottomButton"));
            verify(pane.controller.offset > 0, "an animation, not a jump");
            tryCompare(pane.controller, "offset", 0, 2000);
            verify(pane.controller.nearBottom);
        }

        function test_e_noScrollForTheNewestAndNoDividerForOwn() {
            // Only the newest message unread: the list stays at the bottom, the divider above it.
            peer(612, "Последнее");
            Rig.storeTexts(612, "", 50, "строка", 0, 10);
            Rig.markReadAt("dm:612", 485);
            const page = feed("dm:612");
            const pane = item(page, "messageListPane");
            tryCompare(pane.controller, "offset", 0, 3000);
            verify(pane.controller.nearBottom);
            verify(shows(bubbleAt(page, 0), "newDivider"));
            compare(bubbleAt(page, 0).body, "строка 50");
            tryVerify(() => Rig.readMark("dm:612") === Rig.markText(490), 5000);
            // The divider stays after the mark moved past it.
            verify(shows(bubbleAt(page, 0), "newDivider"));

            // Own messages after the mark are not unread.
            peer(613, "Свои");
            Rig.storeTexts(613, "", 20, "чужое", 0, 10);
            Rig.markReadAt("dm:613", 195);
            for (let i = 0; i < 5; ++i)
                Rig.storeRow({ outgoing: true, to: 613, body: "своё " + i, at: 200 + 10 * i });
            const own = feed("dm:613");
            compare(listOf(own).count, 25);
            compare(visibleNamed(listOf(own), "newDivider").length, 0);
            tryCompare(item(own, "messageListPane").controller, "offset", 0, 3000);
        }

        function test_f_quoteJumpsAndHighlights() {
            peer(631, "Цитаты");
            const target = Rig.storeRow({ from: 631, body: "исходное", at: 0 });
            Rig.storeTexts(631, "", 150, "между", 10, 10);
            Rig.storeRow({ from: 631, body: "ответ", at: 2000, replyId: target });
            Rig.markReadAt("dm:631", 100000);
            const page = feed("dm:631");
            const list = listOf(page);
            const pane = item(page, "messageListPane");
            compare(list.count, 100);
            verify(page.model.canLoadMore);

            // The quoted message is not loaded: the quote says so and a tap does nothing.
            tryCompare(pane.controller, "offset", 0, 3000);
            const reply = bubbleAt(page, 0);
            compare(reply.body, "ответ");
            compare(item(reply, "quoteText").text, "Ответ на сообщение");
            compare(item(reply, "quoteText").textFormat, Text.PlainText);
            mouseClick(item(reply, "quote"));
            wait(400);
            compare(pane.controller.offset, 0);
            compare(page.model.bubbles.highlightedPacketId, -1);

            // Near the old end the next page comes ("Загрузить ещё" or the ring stands there).
            list.positionViewAtEnd();
            list.forceLayout();
            tryVerify(() => findChild(list, "olderItem") !== null
                      && (findChild(list, "loadMoreButton").visible
                          || findChild(list, "olderLoading").visible || list.count === 152), 5000);
            tryCompare(list, "count", 152, 5000);
            verify(!page.model.canLoadMore);
            compare(pane.controller.offset > 0, true);
            list.positionViewAtBeginning();
            tryCompare(item(bubbleAt(page, 0), "quoteText"), "text", "Цитаты: исходное");

            // Now a tap scrolls to it and highlights it for 1.2 s.
            mouseClick(item(bubbleAt(page, 0), "quote"));
            tryVerify(() => {
                const found = bubbleWith(page, "исходное");
                return found !== null && found.highlighted;
            }, 5000);
            const started = Date.now();
            const original = bubbleWith(page, "исходное");
            const span = boxSpan(page, original);
            verify(span.top >= 0 && span.bottom <= list.height, "on screen: " + span.top);
            tryCompare(item(original, "bubbleBox"), "color", Theme.colors.tertiaryContainer, 1000);
            tryVerify(() => !original.highlighted, 3000);
            verify(Date.now() - started >= 900, "lasted " + (Date.now() - started));
            tryCompare(item(original, "bubbleBox"), "color", Theme.colors.surfaceContainerHigh, 1000);
        }

        function test_g_searchResultOlderThanTheFeed() {
            peer(632, "Поиск");
            Rig.storeTexts(632, "", 300, "старое", 0, 10);
            Rig.markReadAt("dm:632", 100000);
            const page = feed("dm:632");
            compare(listOf(page).count, 100);
            // "старое 5" has 295 newer messages: the limit rises past them, then the list jumps.
            page.model.jumpTo(Rig.messageId("старое 5"));
            tryVerify(() => page.model.feedLimit >= 345, 5000);
            tryVerify(() => {
                const found = bubbleWith(page, "старое 5");
                return found !== null && found.highlighted;
            }, 10000);
            const span = boxSpan(page, bubbleWith(page, "старое 5"));
            verify(span.top >= 0 && span.bottom <= listOf(page).height, "on screen: " + span.top);
            compare(page.model.jumpPacketId, -1);
        }

        function test_h_mentions() {
            peer(641, "Упоминания");
            const own = Rig.storeRow({ outgoing: true, to: 641, body: "моё", at: 0 });
            Rig.storeRow({ from: 641, body: "привет, вася!", at: 400 });
            Rig.storeRow({ from: 641, body: "васятка пришёл", at: 800 });
            Rig.storeRow({ from: 641, body: "да", at: 1200, replyId: own });
            Rig.storeRow({ from: 641, body: "просто так", at: 1600 });
            Rig.markReadAt("dm:641", 100000);
            const page = feed("dm:641");
            tryCompare(listOf(page), "count", 5);
            const accent = page.model.bubbles.mentionAccent;
            verify(accent.valid);
            const tinted = Theme.mentionBubble(accent);
            const cases = [
                { body: "привет, вася!", mention: true },
                { body: "васятка пришёл", mention: false },
                { body: "да", mention: true },
                { body: "просто так", mention: false },
            ];
            for (const c of cases) {
                const bubble = bubbleWith(page, c.body);
                compare(bubble.mention, c.mention, c.body);
                tryCompare(item(bubble, "bubbleBox"), "color",
                           c.mention ? tinted : Theme.colors.surfaceContainerHigh, 1000);
            }
            compare(item(bubbleWith(page, "моё"), "bubbleBox").color, Theme.colors.primaryContainer);

            // With the mention colour "off" no bubble is coloured.
            Rig.setSetting("app.mentionColor", "off");
            tryVerify(() => !page.model.bubbles.mentionAccent.valid, 5000);
            for (const c of cases) {
                const bubble = bubbleWith(page, c.body);
                tryVerify(() => !bubble.mention, 2000, c.body);
                tryCompare(item(bubble, "bubbleBox"), "color", Theme.colors.surfaceContainerHigh, 1000);
            }
            Rig.setSetting("app.mentionColor", "");
            // The next cases start from the colour back on.
            tryVerify(() => page.model.bubbles.mentionAccent.valid, 5000);
        }

        function test_i_deliveryAndSources() {
            peer(651, "Доставка");
            const rows = [
                { body: "подделка", ackState: "acked", ackProof: 2, icon: "gpp_bad",
                  colour: Theme.colors.error,
                  tip: "Подтверждение не прошло проверку — возможна подделка" },
                { body: "ошибка ноль", ackState: "failed", ackError: 0, icon: "error",
                  colour: Theme.colors.error, tip: "Ошибка: NONE" },
                { body: "ошибка 99", ackState: "failed", ackError: 99, icon: "error",
                  colour: Theme.colors.error, tip: "Ошибка: 99" },
                { body: "доставлено", ackState: "acked", icon: "done_all",
                  colour: Theme.colors.primary, tip: "Доставлено" },
                { body: "подтверждено", ackState: "acked", ackProof: 1, icon: "verified",
                  colour: "#34a853", tip: "Доставлено, подтверждено получателем" },
                { body: "в пути", ackState: "pending", icon: "schedule",
                  colour: Theme.colors.outline, tip: "Отправляется" },
            ];
            let at = 0;
            for (const row of rows) {
                const fields = { outgoing: true, to: 651, body: row.body, at: at,
                                 ackState: row.ackState };
                if (row.ackProof !== undefined)
                    fields.ackProof = row.ackProof;
                if (row.ackError !== undefined)
                    fields.ackError = row.ackError;
                Rig.storeRow(fields);
                at += 400;
            }
            const heard = [
                { body: "напрямую", hopStart: 3, hopLimit: 3, snr: 6.5, rssi: -90,
                  texts: ["RX", "0", "S 6.5 · R -90"] },
                { body: "тихо", hopStart: 3, hopLimit: 3, snr: 0, texts: ["RX", "0"] },
                { body: "через двоих", hopStart: 5, hopLimit: 3, snr: 7, texts: ["RX", "2"] },
            ];
            for (const row of heard) {
                const fields = { from: 651, body: row.body, at: at, hopStart: row.hopStart,
                                 hopLimit: row.hopLimit, snr: row.snr };
                if (row.rssi !== undefined)
                    fields.rssi = row.rssi;
                Rig.storeRow(fields);
                at += 400;
            }
            // Relayed by two mirror gateways.
            Rig.storeRow({ from: 651, body: "через шлюзы", at: at, mirror: true, mirrorId: 5,
                           relayCount: 2 });
            Rig.setMirrorActive(true);
            Rig.setSetting("mirror.address", "http://127.0.0.1:9");
            Rig.setSetting("mirror.enabled", "true");
            Rig.markReadAt("dm:651", 100000);
            const page = feed("dm:651");
            const tip = item(page, "bubbleTip");
            tryCompare(listOf(page), "count", 10);
            for (const row of rows) {
                const bubble = bubbleWith(page, row.body);
                verify(bubble !== null, row.body);
                reveal(page, bubble);
                const icon = item(bubble, "ackIcon");
                verify(icon.visible);
                compare(icon.name, row.icon, row.body);
                compare(Qt.colorEqual(icon.color, row.colour), true, row.body);
                compare(icon.size, 14);
                // The list's one tooltip comes to the icon the pointer rests on.
                mouseMove(icon, icon.width / 2, icon.height / 2);
                tryVerify(() => tip.visible && tip.text === row.tip && tip.parent === icon, 3000,
                          row.body);
                mouseMove(root, 2, 2);
                tryVerify(() => !tip.visible, 3000);
                // Own bubbles stand at the right.
                const box = item(bubble, "bubbleBox");
                compare(box.x + box.width, bubble.width - 8);
                compare(visibleNamed(bubble, "sourceText").length, 0);
            }
            for (const row of heard) {
                const bubble = bubbleWith(page, row.body);
                compare(visibleNamed(bubble, "sourceText").map(t => t.text), row.texts, row.body);
                verify(!item(bubble, "ackIcon").visible);
                compare(item(bubble, "bubbleTime").text.length, 5);
                verify(!shows(bubble, "bubbleRelayChip"));
            }
            reveal(page, bubbleWith(page, "напрямую"));
            const sourceLabel = visibleNamed(bubbleWith(page, "напрямую"), "sourceLabel")[1];
            mouseMove(sourceLabel, 2, 2);
            tryVerify(() => tip.visible && tip.text === "Хопов: 0", 3000);
            mouseMove(root, 2, 2);
            tryVerify(() => !tip.visible, 3000);

            // The relay chip: the count, its tooltip, and a tap asks for the relay map.
            const relayed = bubbleWith(page, "через шлюзы");
            reveal(page, relayed);
            const chip = item(relayed, "bubbleRelayChip");
            verify(chip.visible);
            compare(item(chip, "relayCount").text, "2");
            compare(visibleNamed(relayed, "sourceText").map(t => t.text), ["RX"]);
            mouseMove(chip, 4, 4);
            tryVerify(() => findChild(chip, "relayTip") !== null
                      && findChild(chip, "relayTip").visible, 3000);
            compare(findChild(chip, "relayTip").text, "Шлюзы: 2. Показать на карте");
            const urls = [];
            item(page, "messageListPane").relaysRequested.connect(url => urls.push(url));
            mouseClick(chip);
            compare(urls, ["http://127.0.0.1:9/relay/5"]);
            mouseMove(root, 2, 2);
            tryVerify(() => findChild(chip, "relayTip") === null, 3000);
            Rig.setSetting("mirror.enabled", "false");
            Rig.setMirrorActive(false);
            tryVerify(() => !shows(relayed, "bubbleRelayChip"), 3000);
        }

        function test_j_menu() {
            peer(661, "Меню");
            const packetId = Rig.storeRow({ from: 661, body: "меню", at: 0 });
            Rig.markReadAt("dm:661", 100000);
            const page = feed("dm:661");
            const menu = item(page, "messageMenu");
            const open = how => {
                const box = item(bubbleWith(page, "меню"), "bubbleBox");
                if (how === "right") {
                    mouseClick(box, 20, 10, Qt.RightButton);
                } else {
                    mousePress(box, 20, 10);
                    wait(1000);
                    mouseRelease(box, 20, 10);
                }
                tryVerify(() => menu.opened, 3000);
            };
            const shut = () => tryVerify(() => !menu.visible, 3000);
            const visibleIn = name => visibleNamed(menu.contentItem, name);

            // Connected: the quick reactions in rows of six, reply, copy and the ids.
            open("right");
            verify(item(menu.contentItem, "quickReactions").visible);
            compare(visibleIn("quickReaction").length, 11);
            verify(item(menu.contentItem, "otherEmojiButton").visible);
            verify(item(menu.contentItem, "replyItem").visible);
            verify(item(menu.contentItem, "copyTextItem").visible);
            verify(!item(menu.contentItem, "retryItem").visible);
            compare(visibleIn("idItem").map(row => row.title),
                    ["ID пакета", "ID пакета (hex)", "Отправитель"]);
            compare(visibleIn("idItem")[2].subtitle, "!00000295");
            const cells = visibleIn("quickReaction");
            verify(Math.abs(cells[6].y - (cells[0].y + cells[0].height)) <= 1);
            verify(Math.abs(cells[0].width - cells[1].width) <= 1);

            // Copy: the body on the clipboard and "Скопировано".
            mouseClick(item(menu.contentItem, "copyTextItem"));
            shut();
            compare(Clipboard.text(), "меню");
            compare(Rig.toast(), "Скопировано");

            // A long press opens it too; a quick reaction goes out as a reaction.
            open("long");
            const emoji = visibleIn("quickReaction")[0].modelData;
            const sentBefore = Rig.sentPackets().length;
            mouseClick(visibleIn("quickReaction")[0]);
            shut();
            tryVerify(() => Rig.sentPackets().length === sentBefore + 1, 5000);
            verify(Rig.sentPackets()[sentBefore].endsWith("|" + packetId + "|1|" + emoji),
                   Rig.sentPackets()[sentBefore]);

            open("right");
            mouseClick(item(menu.contentItem, "replyItem"));
            shut();
            verify(page.model.hasReplyTarget);
            compare(page.model.replyBody, "меню");
            page.model.cancelReply();

            // A failed own text in a channel: "Отправить ещё раз" sends it under a new id. One
            // page at a time takes the pointer.
            page.visible = false;
            const channel = feed("тест канал");
            const channelMenu = item(channel, "messageMenu");
            Rig.storeRow({ outgoing: true, key: "тест канал", channel: 1, body: "повтор",
                           at: 90000, ackState: "failed", ackError: 5, packetId: 31337 });
            tryVerify(() => bubbleWith(channel, "повтор") !== null, 5000);
            mouseClick(item(bubbleWith(channel, "повтор"), "bubbleBox"), 20, 10, Qt.RightButton);
            tryVerify(() => channelMenu.opened, 3000);
            verify(item(channelMenu.contentItem, "retryItem").visible);
            const before = Rig.sentPackets().length;
            mouseClick(item(channelMenu.contentItem, "retryItem"));
            tryVerify(() => !channelMenu.visible, 3000);
            tryVerify(() => Rig.sentPackets().length === before + 1, 5000);
            const resent = Rig.sentPackets()[before].split("|");
            compare(resent[3], "повтор");
            verify(Number(resent[0]) !== 31337);

            // Disconnected: no quick reactions and no retry; reply and copy stay.
            Rig.storeRow({ outgoing: true, key: "тест канал", channel: 1, body: "снова",
                           at: 90400, ackState: "failed", ackError: 5 });
            tryVerify(() => bubbleWith(channel, "снова") !== null, 5000);
            Rig.dropLink();
            tryVerify(() => !Rig.linkReady(), 5000);
            channel.visible = false;
            page.visible = true;
            open("right");
            verify(!item(menu.contentItem, "quickReactions").visible);
            verify(item(menu.contentItem, "replyItem").visible);
            verify(item(menu.contentItem, "copyTextItem").visible);
            verify(!item(menu.contentItem, "retryItem").visible);
            keyClick(Qt.Key_Escape);
            shut();
            page.visible = false;
            channel.visible = true;
            mouseClick(item(bubbleWith(channel, "снова"), "bubbleBox"), 20, 10, Qt.RightButton);
            tryVerify(() => channelMenu.opened, 3000);
            verify(!item(channelMenu.contentItem, "retryItem").visible);
            keyClick(Qt.Key_Escape);
            tryVerify(() => !channelMenu.visible, 3000);

            // A message known only from the mirror: its mirror id and sender, nothing to answer.
            Rig.setMirrorActive(true);
            Rig.storeRow({ from: 662, key: "тест канал", body: "только зеркало", at: 90800,
                           packetId: -77, radio: false, mirror: true, mirrorId: 77 });
            tryVerify(() => bubbleWith(channel, "только зеркало") !== null, 5000);
            Rig.connectRadio();
            tryVerify(() => Rig.radioReady(), 10000);
            mouseClick(item(bubbleWith(channel, "только зеркало"), "bubbleBox"), 20, 10,
                       Qt.RightButton);
            tryVerify(() => channelMenu.opened, 3000);
            verify(!item(channelMenu.contentItem, "quickReactions").visible);
            verify(!item(channelMenu.contentItem, "replyItem").visible);
            compare(visibleNamed(channelMenu.contentItem, "idItem").map(row => row.title),
                    ["ID в зеркале", "Отправитель"]);
            compare(visibleNamed(channelMenu.contentItem, "idItem")[0].subtitle, "77");
            mouseClick(visibleNamed(channelMenu.contentItem, "idItem")[0]);
            tryVerify(() => !channelMenu.visible, 3000);
            compare(Clipboard.text(), "77");
            Rig.setMirrorActive(false);
        }

        function test_l_emptyChatsAndTheKeptPlace() {
            // Nothing, and nothing more to load.
            peer(690, "Пусто");
            const empty = feed("dm:690");
            verify(item(empty, "feedEmpty").visible);
            compare(item(item(empty, "feedEmpty"), "emptyText").text, "Сообщений пока нет");
            verify(!listOf(empty).visible);
            verify(!item(empty, "toBottomButton").visible);

            // A channel of the mirror with no message yet but history to ask for: only the old
            // end with "Загрузить ещё".
            Rig.setMirrorActive(true);
            const mirrored = feed("пустой канал");
            tryVerify(() => mirrored.model.canLoadMore, 5000);
            verify(!item(mirrored, "feedEmpty").visible);
            verify(listOf(mirrored).visible);
            compare(listOf(mirrored).count, 0);
            tryVerify(() => findChild(listOf(mirrored), "loadMoreButton") !== null
                      && findChild(listOf(mirrored), "loadMoreButton").visible, 5000);
            compare(findChild(listOf(mirrored), "loadMoreButton").text, "Загрузить ещё");
            Rig.setMirrorActive(false);

            // Where the list stood is kept for the chat while the application runs.
            peer(633, "Место");
            Rig.storeTexts(633, "", 200, "место", 0, 10);
            Rig.markReadAt("dm:633", 100000);
            const before = feed("dm:633");
            const pane = item(before, "messageListPane");
            listOf(before).contentY -= 1234;
            // The offset counts over the list's estimated length, which moves a little as rows
            // are built.
            const stood = pane.controller.offset;
            verify(Math.abs(stood - 1234) < 50, "stood at " + stood);
            let gone = false;
            before.Component.destruction.connect(() => gone = true);
            before.destroy();
            tryVerify(() => gone, 3000);
            const after = feed("dm:633");
            tryVerify(() => Math.abs(item(after, "messageListPane").controller.offset - stood) < 50,
                      3000);
            verify(!item(after, "messageListPane").controller.nearBottom);
        }

        function test_m_entryAtTheFirstUnread_data() {
            return [
                { tag: "60 unread", peer: 901, unread: 60 },
                { tag: "200 unread", peer: 902, unread: 200 },
                // More than a first load holds: the feed starts 50 rows above the first unread
                // message and holds 100 from it down, the newer ones waiting below.
                { tag: "2000 unread", peer: 903, unread: 2000 },
            ];
        }

        function test_m_entryAtTheFirstUnread(data) {
            const chat = "dm:" + data.peer;
            peer(data.peer, "Непрочитанные");
            // "текст 1" .. "текст 100" read, then the unread ones; 10 s apart.
            Rig.storeTexts(data.peer, "", 100 + data.unread, "текст", 0, 10);
            Rig.markReadAt(chat, 995);
            const page = feed(chat);
            const list = listOf(page);
            const pane = item(page, "messageListPane");
            const ranged = data.unread + 50 > 500;
            const loaded = ranged ? 150 : data.unread + 50;
            // The unread ones loaded, and the text of the newest row loaded.
            const unreadLoaded = ranged ? 100 : data.unread;
            const top = 100 + unreadLoaded;
            compare(page.model.feedLimit, ranged ? 100 : loaded);
            compare(page.model.reachesNewest, !ranged);
            compare(list.count, loaded);

            const firstUnread = unreadLoaded - 1;
            const first = list.itemAtIndex(firstUnread);
            verify(first !== null, "the first unread bubble is built");
            compare(first.body, "текст 101");
            verifyDividerNearTop(page, first);
            verify(!pane.controller.nearBottom);
            verify(item(page, "toBottomButton").visible);

            // Only what was on screen counts as read: the mark stands at the newest bubble on
            // screen, and the badge counts every unread message after it, loaded or not.
            const newest = newestOnScreen(page);
            verify(newest > 0 && newest < firstUnread, "newest on screen " + newest);
            const unreadAfter = newest + data.unread - unreadLoaded;
            tryCompare(page.model, "unreadCount", unreadAfter, 5000);
            compare(Rig.readMark(chat), Rig.markText((top - newest - 1) * 10));
            compare(item(page, "unreadBadgeText").text, String(Math.min(unreadAfter, 999))
                    + (unreadAfter > 999 ? "+" : ""));
            verify(item(page, "unreadBadge").visible);
            // The entry asked for no other rows on its way, and stays where it stopped.
            compare(list.count, loaded);
            compare(newestOnScreen(page), newest);
            verifyDividerNearTop(page, first);

            if (!ranged)
                return;
            // A scroll towards the old end takes in the 50 rows left above; the divider stays
            // with the first unread message, and nothing counts as read on the way.
            verify(page.model.canLoadMore);
            list.positionViewAtEnd();
            tryCompare(list, "count", 200, 5000);
            verify(!page.model.canLoadMore);
            const bubbles = page.model.bubbles;
            verify(bubbles.data(bubbles.index(firstUnread, 0), ChatBubbleModel.NewDividerRole));
            tryCompare(page.model, "unreadCount", unreadAfter, 5000);
        }

        function test_n_firstUnreadDeletedMeanwhile() {
            // Counted with 60 unread (the chat list keeps counting), then the oldest of them is
            // deleted before the feed has its rows: the next one is the first unread.
            peer(911, "Удалённое");
            Rig.storeTexts(911, "", 160, "строчка", 0, 10);
            Rig.markReadAt("dm:911", 995);
            tryVerify(() => Rig.unreadCount("dm:911") === 60, 5000);
            Rig.deleteMessage("строчка 101");
            const page = feed("dm:911");
            const first = bubbleWith(page, "строчка 102");
            verify(first !== null);
            compare(first.index, 58);
            verifyDividerNearTop(page, first);
            tryVerify(() => page.model.unreadCount > 0 && page.model.unreadCount < 59, 5000);

            // Deleted while the list stands there: the divider goes to the next one.
            Rig.deleteMessage("строчка 102");
            tryVerify(() => {
                const next = bubbleWith(page, "строчка 103");
                return next !== null && shows(next, "newDivider");
            }, 5000);
            verify(bubbleWith(page, "строчка 102") === null);
            compare(visibleNamed(listOf(page), "newDivider").length, 1);

            // Every unread message gone before the entry: no divider, the list at the bottom.
            peer(912, "Пустота");
            Rig.storeTexts(912, "", 80, "остаток", 0, 10);
            Rig.markReadAt("dm:912", 395);
            tryVerify(() => Rig.unreadCount("dm:912") === 40, 5000);
            for (let i = 41; i <= 80; ++i)
                Rig.deleteMessage("остаток " + i);
            const rest = feed("dm:912");
            compare(listOf(rest).count, 40);
            compare(visibleNamed(listOf(rest), "newDivider").length, 0);
            const pane = item(rest, "messageListPane");
            tryCompare(pane.controller, "offset", 0, 3000);
            verify(pane.controller.nearBottom);
        }

        function test_o_noCurrentRowToFollow() {
            // A current row would carry a highlight that follows it with an animation of its own:
            // under new messages it never settles, and the window keeps drawing.
            peer(921, "Без выделения");
            Rig.storeTexts(921, "", 30, "ровно", 0, 10);
            Rig.markReadAt("dm:921", 295);
            const page = feed("dm:921");
            const list = listOf(page);
            const newest = Rig.storeRow({ from: 921, body: "новое", at: 400 });
            tryVerify(() => page.model.bubbles.indexOfPacket(newest) === 0, 5000);
            list.forceLayout();
            compare(list.currentIndex, -1);
            compare(list.highlightItem, null);
        }

        function test_p_aCoveredListCountsNothingAsRead() {
            peer(922, "Под страницей");
            Rig.storeTexts(922, "", 30, "прочитано", 0, 10);
            Rig.markReadAt("dm:922", 295);
            const page = feed("dm:922");
            const pane = item(page, "messageListPane");
            tryCompare(page.model, "unreadCount", 0, 5000);
            verify(pane.controller.nearBottom);

            // A page above covers the chat: it stays drawn under it, but nobody sees it.
            page.shown = false;
            let newest = -1;
            for (let i = 1; i <= 6; ++i)
                newest = Rig.storeRow({ from: 922, body: "пока закрыто " + i, at: 400 + i });
            tryVerify(() => page.model.bubbles.indexOfPacket(newest) === 0, 5000);
            pane.controller.reportSeen();
            // One more, stored after anything the list could have written: all 7 unread.
            Rig.storeRow({ from: 922, body: "пока закрыто 7", at: 407 });
            tryCompare(page.model, "unreadCount", 7, 5000);
            compare(Rig.readMark("dm:922"), Rig.markText(295));

            // Shown again, the list was left at its newest message: the first of the 7 gets the
            // divider, and only what shows counts as read.
            page.shown = true;
            tryVerify(() => pane.controller.positioned, 5000);
            const first = bubbleWith(page, "пока закрыто 1");
            verify(first !== null);
            verify(shows(first, "newDivider"));
            compare(visibleNamed(listOf(page), "newDivider").length, 1);
            tryVerify(() => Rig.readMark("dm:922") >= Rig.markText(401), 5000);
            tryCompare(page.model, "unreadCount", newestOnScreen(page), 5000);
        }

        function test_q_aListBuiltInStepsKeepsItsOldEnd() {
            // The window builds a page in steps between its frames; the collector may run
            // between them, and the old end's component must outlive it.
            peer(924, "По частям");
            Rig.storeTexts(924, "", 5, "по частям", 0, 10);
            const incubator = feedComponent.incubateObject(root, { chatId: "dm:924" });
            verify(incubator !== null);
            let steps = 0;
            while (incubator.status === Component.Loading) {
                gc();
                wait(0);
                ++steps;
            }
            compare(incubator.status, Component.Ready);
            const page = incubator.object;
            gc();
            tryVerify(() => page.model.ready, 5000);
            const list = listOf(page);
            list.forceLayout();
            verify(list.footerItem !== null, "the old end is built (after " + steps + " steps)");
            page.destroy();
        }

        // A bubble as tall as its row, both read each time: the row itself settles too (a
        // bubble that joins the group above takes the smaller gap of a group), so a height
        // taken once may be the row's height from before.
        function fitsItsRow(bubble) {
            return bubble.height === item(bubble, "bubbleRow").height;
        }

        function test_r_partsThatGoLeaveNoBand() {
            // 150 texts of one day, read up to "строка 140": the oldest loaded one starts the
            // day (its chip), "строка 141" has the divider.
            peer(925, "Без пропуска");
            Rig.storeTexts(925, "", 150, "строка", 0, 10);
            Rig.markReadAt("dm:925", 1395);
            const page = feed("dm:925");
            const list = listOf(page);
            compare(list.count, 100);
            const oldest = bubbleOfPacket(page, page.model.bubbles.data(
                page.model.bubbles.index(99, 0), ChatBubbleModel.PacketIdRole));
            verify(shows(oldest, "dayChip"));
            verify(oldest.height > item(oldest, "bubbleRow").height + 10);

            // Older rows come in above it: its chip goes, and so does the room it took.
            page.model.loadOlder();
            tryCompare(list, "count", 150, 5000);
            tryVerify(() => !shows(oldest, "dayChip"), 5000);
            tryVerify(() => fitsItsRow(oldest), 5000, "the oldest bubble keeps no band");

            // The next visit's divider stands above the first text that came meanwhile; the
            // bubble it left keeps no band either.
            list.positionViewAtBeginning();
            const divided = bubbleWith(page, "строка 141");
            verify(divided !== null && shows(divided, "newDivider"));
            page.model.markSeenFrom(0);
            tryCompare(page.model, "unreadCount", 0, 5000);
            page.shown = false;
            Rig.storeRow({ from: 925, body: "новая строка", at: 2000 });
            tryCompare(page.model, "unreadCount", 1, 5000);
            page.shown = true;
            tryVerify(() => page.model.ready && !shows(divided, "newDivider"), 5000);
            verify(shows(bubbleWith(page, "новая строка"), "newDivider"));
            tryVerify(() => fitsItsRow(divided), 5000, "the bubble the divider left keeps no band");
        }

        function test_s_aRowCountsOnceItsTextShows() {
            // 150 texts, read up to "запись 30": the chat opens at the first unread one with
            // rows below the screen.
            peer(926, "Построчно");
            Rig.storeTexts(926, "", 150, "запись", 0, 10);
            Rig.markReadAt("dm:926", 295);
            const page = feed("dm:926");
            const list = listOf(page);
            const pane = item(page, "messageListPane");
            tryVerify(() => page.model.unreadCount > 0 && page.model.unreadCount < 120, 5000);
            const seen = page.model.unreadCount;
            // The reader's own moves from here on.
            pane.controller.releasePlace();
            // A few rows further down, below the screen: the row whose gap and box edge will show
            // at the list's bottom edge, its text not yet.
            const next = seen - 3;
            list.forceLayout();
            let bubble = list.itemAtIndex(next);
            if (bubble === null) {
                list.contentY += list.height / 2;
                list.forceLayout();
                bubble = list.itemAtIndex(next);
            }
            verify(bubble !== null, "bubble " + next + " is built");
            const body = item(bubble, "bubbleBody");
            const bodyTop = body.mapToItem(bubble, 0, 0).y;
            const line = body.height / Math.max(1, body.lineCount);
            verify(bodyTop > 2, "the text stands " + bodyTop + " px below the row's top");
            // The list's bottom edge `shown` pixels into the row.
            const showRow = shown => {
                list.contentY = bubble.y + shown - list.height;
                list.forceLayout();
                pane.controller.reportSeen();
            };
            // Each step is judged once a text stored after anything the list wrote is counted.
            let stored = 0;
            const expectUnread = unread => {
                Rig.storeRow({ from: 926, body: "позже " + (++stored), at: 2000 + stored });
                tryCompare(page.model, "unreadCount", unread + stored, 5000);
            };

            // Only the row's gap and the bubble's top edge: the text not seen.
            showRow(bodyTop - 1);
            expectUnread(next + 1);
            // Its text coming into view: seen, and the rows above it with it.
            showRow(bodyTop + line / 2);
            expectUnread(next);
        }

        function test_t_aChatFollowedAtItsNewestLightsNoBadge() {
            peer(927, "Вживую");
            Rig.storeTexts(927, "", 30, "было", 0, 10);
            Rig.markReadAt("dm:927", 295);
            const page = feed("dm:927");
            const list = listOf(page);
            const pane = item(page, "messageListPane");
            tryCompare(page.model, "unreadCount", 0, 5000);
            verify(pane.controller.nearBottom);

            // Every count the chat says while texts come one by one at its newest: it is the
            // count of its tile in the chat list and of the button, and adds to the tab's.
            const counts = [];
            const note = () => counts.push(page.model.unreadCount);
            page.model.unreadCountChanged.connect(note);
            for (let i = 1; i <= 10; ++i) {
                const id = Rig.storeRow({ from: 927, body: "вживую " + i, at: 400 + i });
                tryVerify(() => page.model.bubbles.indexOfPacket(id) === 0, 5000);
            }
            tryVerify(() => Rig.readMark("dm:927") === Rig.markText(410), 5000);
            page.model.unreadCountChanged.disconnect(note);
            compare(counts, [], "no badge lit for a text shown as it came");

            // More at once than the screen holds: the list takes them in up to the first of them,
            // which stays on screen, and says how many more wait below.
            Rig.storeTexts(927, "", 40, "пачка", 500, 1);
            tryVerify(() => list.count === 80, 5000);
            tryVerify(() => !pane.controller.nearBottom, 5000, "the list stopped short of them");
            const first = bubbleWith(page, "пачка 1");
            verify(first !== null);
            const span = boxSpan(page, first);
            verify(span.top >= -1 && span.bottom <= list.height, "the first at " + span.top);
            verify(item(page, "toBottomButton").visible);
            tryCompare(page.model, "unreadCount", newestOnScreen(page), 5000);
            verify(page.model.unreadCount > 0);
            // Nothing moves it from there while more come.
            const top = span.top;
            const waiting = page.model.unreadCount;
            Rig.storeRow({ from: 927, body: "ещё одно", at: 600 });
            tryCompare(page.model, "unreadCount", waiting + 1, 5000);
            compare(boxSpan(page, first).top, top);

            mouseClick(item(page, "toBottomButton"));
            tryCompare(page.model, "unreadCount", 0, 5000);
            tryVerify(() => pane.controller.nearBottom, 5000);
        }

        function test_u_aListTheUserLeftInItsWindowKeepsWhatCame() {
            peer(928, "За окном");
            Rig.storeTexts(928, "", 30, "было", 0, 10);
            Rig.markReadAt("dm:928", 295);
            const page = feed("dm:928");
            const list = listOf(page);
            const pane = item(page, "messageListPane");
            const button = item(page, "toBottomButton");
            tryCompare(page.model, "unreadCount", 0, 5000);
            verify(pane.controller.nearBottom);

            // Another window in front (or this one minimised): the page stays in its window,
            // without the user in front of it. Texts come one by one, more than the screen holds:
            // none counts as read, and at every one the chat agrees with itself.
            page.model.shown = false;
            verify(page.model.inWindow);
            for (let i = 1; i <= 30; ++i) {
                Rig.storeRow({ from: 928, body: "в другом окне " + i, at: 400 + i });
                tryCompare(page.model, "unreadCount", i, 5000);
                verify(agreesWithItself(page), "after text " + i);
            }
            compare(Rig.readMark("dm:928"), Rig.markText(295));
            // The list stopped following them with the first at the top, and the button counts
            // them.
            const first = bubbleWith(page, "в другом окне 1");
            verify(first !== null);
            verify(shows(first, "newDivider"));
            const top = boxSpan(page, first).top;
            verify(top >= -1 && top < list.height / 4, "the first at " + top);
            verify(button.visible);
            compare(item(page, "unreadBadgeText").text, "30");

            // Back in front: nothing moves, and the texts on screen count as read, the others
            // stay counted below (those the held rows do not hold among them).
            page.model.shown = true;
            tryVerify(() => Rig.readMark("dm:928") >= Rig.markText(401), 5000);
            compare(boxSpan(page, first).top, top);
            const unloaded = 30 - (first.index + 1);
            tryCompare(page.model, "unreadCount", newestOnScreen(page) + unloaded, 5000);
            verify(page.model.unreadCount > 0);
            verify(button.visible);

            // At the newest again; away while more come at once than the screen holds: the
            // first of them stays on screen, and stays there once the user is back.
            mouseClick(button);
            tryCompare(page.model, "unreadCount", 0, 5000);
            tryVerify(() => pane.controller.nearBottom, 5000);
            page.model.shown = false;
            Rig.storeTexts(928, "", 40, "пачкой", 500, 1);
            // The count may come a little before the rows: the feed's query had just run.
            tryCompare(page.model, "unreadCount", 40, 5000);
            tryVerify(() => bubbleWith(page, "пачкой 1") !== null, 5000);
            verify(agreesWithItself(page));
            const burst = bubbleWith(page, "пачкой 1");
            verify(burst !== null);
            const burstTop = boxSpan(page, burst).top;
            verify(burstTop >= -1 && burstTop < list.height / 4, "the first at " + burstTop);
            page.model.shown = true;
            tryVerify(() => Rig.readMark("dm:928") >= Rig.markText(500), 5000);
            compare(boxSpan(page, burst).top, burstTop);

            // In front, a list resting a little above its newest end: a text that comes below
            // the rows in view shows the button with its count, and the next one moves nothing.
            mouseClick(button);
            tryCompare(page.model, "unreadCount", 0, 5000);
            tryVerify(() => pane.controller.nearBottom && pane.controller.offset < 0.5, 5000);
            // Made once the button's scroll has ended, if it still runs.
            pane.controller.scrollBy(100);
            tryVerify(() => Math.abs(pane.controller.offset - 100) < 1, 5000);
            verify(pane.controller.nearBottom);
            const resting = bubbleAt(page, newestOnScreen(page));
            Rig.storeRow({ from: 928, body: "под краем 1", at: 700 });
            tryCompare(page.model, "unreadCount", 1, 5000);
            tryVerify(() => button.visible, 5000, "the text below the screen is announced");
            verify(agreesWithItself(page));
            // The feed holds its rows: the next text waits for the reader below them. (The rows
            // are measured once laid out: the text joined the group of the row above it, whose
            // gap below shrinks as the window lays it out.)
            verify(page.model.holdingRows);
            tryVerify(() => !polishPending(list), 5000);
            const below = boxSpan(page, resting).top;
            Rig.storeRow({ from: 928, body: "под краем 2", at: 701 });
            tryCompare(page.model, "unreadCount", 2, 5000);
            tryVerify(() => !polishPending(list), 5000);
            compare(boxSpan(page, resting).top, below);
        }

        function test_k_hostileTexts() {
            const name = "<b>жирный</b>";
            peer(671, name);
            const markup = "<b>жирный</b> &amp; <i>x</i> <a href=\"http://x\">ссылка</a>";
            const marks = "\u202Eabc\u200D\u200Bdef";
            const wide = "ж".repeat(10240);
            const target = Rig.storeRow({ from: 671, body: markup, at: 0 });
            const rtl = Rig.storeRow({ from: 671, body: marks, at: 400 });
            const longReply = Rig.storeRow({ from: 671, body: wide, at: 800, replyId: target });
            Rig.storeRow({ from: 671, body: "👍".repeat(12), at: 1200, replyId: target });
            const thirteen = Rig.storeRow({ from: 671, body: "👍".repeat(13), at: 1600,
                                            replyId: target });
            const self = Rig.storeRow({ from: 671, body: "сам себе", at: 2000, packetId: 9001,
                                        replyId: 9001 });
            const loopA = Rig.storeRow({ from: 671, body: "по кругу 1", at: 2400, packetId: 9002,
                                         replyId: 9003 });
            const loopB = Rig.storeRow({ from: 671, body: "по кругу 2", at: 2800, packetId: 9003,
                                         replyId: 9002 });
            const nowhere = Rig.storeRow({ from: 671, body: "в никуда", at: 3200, replyId: 123456 });
            const future = Rig.storeRow({ from: 671, body: "из будущего", at: 86400 * 400 });
            Rig.markReadAt("dm:671", 86400 * 500);
            const page = feed("dm:671");
            // The twelve thumbs are a reaction, the thirteen a bubble.
            tryCompare(listOf(page), "count", 9, 5000);
            compare(bubbleOfPacket(page, thirteen).body, "👍".repeat(13));
            const reactions = bubbleOfPacket(page, target).reactions;
            compare(reactions.length, 1);
            compare(reactions[0].emoji, "👍".repeat(12));
            compare(reactions[0].count, 1);

            // The markup holds a link: the link text escapes every other character of it.
            const markupText = item(bubbleOfPacket(page, target), "bubbleBody");
            compare(markupText.textFormat, Text.RichText);
            compare(markupText.richBody.split("<a ").length, 2);
            verify(markupText.richBody.indexOf("&lt;b&gt;") >= 0);
            verify(markupText.richBody.indexOf("&lt;a href=&quot;") >= 0);
            verify(markupText.richBody.indexOf("&amp;amp;") >= 0);
            verify(markupText.richBody.indexOf("<b>") < 0);
            const rtlText = item(bubbleOfPacket(page, rtl), "bubbleBody");
            compare(rtlText.text, marks);
            compare(rtlText.textFormat, Text.PlainText);
            const author = item(bubbleOfPacket(page, target), "authorLine");
            compare(author.text, name);
            compare(author.textFormat, Text.PlainText);

            const longWord = bubbleOfPacket(page, longReply);
            compare(longWord.body.length, 10240);
            verify(item(longWord, "bubbleBox").width <= 520);
            compare(item(longWord, "quoteText").text, name + ": " + markup);
            compare(item(longWord, "quoteText").textFormat, Text.PlainText);
            compare(item(bubbleOfPacket(page, self), "quoteText").text, name + ": сам себе");
            compare(item(bubbleOfPacket(page, loopA), "quoteText").text, name + ": по кругу 2");
            compare(item(bubbleOfPacket(page, loopB), "quoteText").text, name + ": по кругу 1");
            compare(item(bubbleOfPacket(page, nowhere), "quoteText").text, "Ответ на сообщение");
            // The message from the future still gets its day chip; a jump between the looped
            // quotes ends with the other one highlighted.
            verify(shows(bubbleOfPacket(page, future), "dayChip"));
            mouseClick(item(bubbleOfPacket(page, loopA), "quote"));
            tryVerify(() => page.model.bubbles.highlightedPacketId === 9003, 5000);
            mouseClick(item(bubbleOfPacket(page, self), "quote"));
            tryVerify(() => page.model.bubbles.highlightedPacketId === 9001, 5000);
        }
    }
}
