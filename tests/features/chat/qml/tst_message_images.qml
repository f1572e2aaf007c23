import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// Pictures, links and swiping in a chat's message list: thumbnails from the https server that
// plays both image hosts, the full-window viewer with its gestures, reporting and deleting
// against the image service's stand-in, links opened in the fake opener and swipe to reply.
// The cases run in name order and share one container and radio with the other chat cases;
// each uses chats of its own.
Item {
    id: root
    width: 1000
    height: 700

    AppRouter {
        id: imagesRouter
    }

    Component {
        id: imagesFeedComponent
        ChatFeed {
            router: imagesRouter
            width: root.width
            height: root.height
        }
    }

    TestCase {
        id: testCase
        name: "MessageImages"
        when: windowShown

        function feed(chatId) {
            const created = createTemporaryObject(imagesFeedComponent, root, { chatId: chatId });
            verify(created !== null);
            tryVerify(() => created.model.ready, 5000);
            tryVerify(() => item(created, "messageListPane").controller.positioned, 10000);
            return created;
        }

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        function bubbleWith(page, body) {
            const list = item(page, "messageList");
            list.forceLayout();
            for (let i = 0; i < list.count; ++i) {
                const found = list.itemAtIndex(i);
                if (found && found.body === body)
                    return found;
            }
            return null;
        }

        function waitBubble(page, body) {
            tryVerify(() => bubbleWith(page, body) !== null, 5000, "no bubble " + body);
            return bubbleWith(page, body);
        }

        function thumbs(bubble) {
            const out = [];
            for (let i = 0; i < 5; ++i) {
                const thumb = findChild(bubble, "imageThumb" + i);
                if (thumb)
                    out.push(thumb);
            }
            return out;
        }

        // The open viewer, or null.
        function viewer() {
            const found = findChild(root.Window.window.contentItem, "imageViewer");
            return found && found.opened ? found : null;
        }

        // A press and a release a moment apart: a click at once right after the viewer opened
        // is taken for the second half of a double click and never clicks its buttons.
        function tap(target) {
            wait(Qt.styleHints.mouseDoubleClickInterval + 50);
            mousePress(target);
            wait(30);
            mouseRelease(target);
        }

        function openViewer(thumb) {
            tryVerify(() => item(thumb, "thumbImage").status === Image.Ready, 10000);
            mouseClick(thumb);
            tryVerify(() => viewer() !== null, 3000);
            // Clicks right after the one that opened it would count as its double click.
            wait(Qt.styleHints.mouseDoubleClickInterval + 50);
            return viewer();
        }

        // A drag by (dx, dy) in ten moves `stepMs` apart, let go `holdMs` after the last move.
        // The events carry these intervals in their timestamps, which is what the viewer
        // measures, so a flick is as fast on a loaded machine as on an idle one. With `busyMs`
        // the UI thread is held that long after each move, as a busy machine holds it before
        // the next event is handled.
        function dragOn(target, dx, dy, stepMs, holdMs, busyMs) {
            const x = target.width / 2;
            const y = target.height / 3;
            mousePress(target, x, y);
            const steps = 10;
            for (let i = 1; i <= steps; ++i) {
                mouseMove(target, x + dx * i / steps, y + dy * i / steps, stepMs);
                holdUiThread(busyMs || 0);
            }
            mouseRelease(target, x + dx, y + dy, Qt.LeftButton, Qt.NoModifier, holdMs);
        }

        function holdUiThread(ms) {
            const until = Date.now() + ms;
            while (Date.now() < until) { }
        }

        // Every case starts with no viewer or dialog open and pictures shown, whatever the case
        // before it left behind when it failed.
        function reset() {
            Rig.closePopups(root);
            tryVerify(() => findChild(root.Window.window.contentItem, "imageViewer") === null,
                      3000, "a viewer stayed open");
            Rig.setSetting("chat.showImages", "true");
            tryVerify(() => AppSettings.showImages, 3000);
            Rig.dismissToasts();
        }

        // No press of a case may count as the double click of the previous case's last click.
        function init() {
            reset();
            wait(Qt.styleHints.mouseDoubleClickInterval + 50);
        }

        function cleanup() {
            reset();
        }

        function test_a_connect() {
            verify(Rig.picturesReady(), "the https picture server did not start");
            if (!Rig.radioReady()) {
                Rig.connectRadio();
                tryVerify(() => Rig.radioReady(), 10000);
            }
        }

        function test_b_threeDistinctThumbnailsInTextOrder() {
            Rig.storeNode(701, "Картинки", false);
            for (const name of ["Aaaaaa1", "Bbbbbb2", "Cccccc3", "Dddddd4"])
                Rig.servePicture(name, 960, 640);
            const a = Rig.pictureLink("service", "Aaaaaa1");
            const b = Rig.pictureLink("static", "b.png");
            Rig.servePicture("b.png", 400, 300);
            const c = Rig.pictureLink("service", "Cccccc3");
            const d = Rig.pictureLink("service", "Dddddd4");
            const body = "смотри " + a + " и " + b + ", ещё " + a + " " + c + " " + d;
            Rig.storeRow({ from: 701, body: body, at: 100 });
            const page = feed("dm:701");
            const bubble = waitBubble(page, body);
            tryVerify(() => thumbs(bubble).length === 3, 5000);
            const shown = thumbs(bubble);
            compare(shown.map(t => t.link), [a, b, c]);
            for (const thumb of shown) {
                compare(thumb.width, 240);
                compare(thumb.height, 180);
                tryVerify(() => item(thumb, "thumbImage").status === Image.Ready, 10000);
            }
            compare(item(shown[0], "thumbImage").sourceSize.width, 720);
            compare(Rig.pictureRequests("Dddddd4"), 0);
        }

        function test_c_aMissingPictureShowsTheFailureBox() {
            Rig.storeNode(702, "Пропажа", false);
            Rig.servePicture("Gone404", 0, 0);
            const body = "вот " + Rig.pictureLink("service", "Gone404");
            Rig.storeRow({ from: 702, body: body, at: 100 });
            const page = feed("dm:702");
            const bubble = waitBubble(page, body);
            tryVerify(() => thumbs(bubble).length === 1, 5000);
            tryVerify(() => item(thumbs(bubble)[0], "thumbFailed").visible, 10000);
        }

        function test_d_switchedOffNoThumbnailsButTheLinkStays() {
            Rig.storeNode(703, "Без картинок", false);
            Rig.servePicture("Off0001", 300, 200);
            const link = Rig.pictureLink("service", "Off0001");
            const body = "без " + link;
            Rig.storeRow({ from: 703, body: body, at: 100 });
            Rig.setSetting("chat.showImages", "false");
            try {
                tryVerify(() => !AppSettings.showImages, 3000);
                const page = feed("dm:703");
                const bubble = waitBubble(page, body);
                tryVerify(() => thumbs(bubble).length === 0, 3000);
                tryVerify(() => findChild(bubble, "messageImages") === null, 3000);
                const text = item(bubble, "bubbleBody");
                compare(text.textFormat, Text.RichText);
                verify(text.richBody.indexOf("href=\"link:0\"") >= 0);
                compare(Rig.pictureRequests("Off0001"), 0);
            } finally {
                Rig.setSetting("chat.showImages", "true");
                tryVerify(() => AppSettings.showImages, 3000);
            }
        }

        function test_e_viewerDragsAndZoom() {
            Rig.storeNode(704, "Просмотр", false);
            Rig.servePicture("View001", 800, 600);
            const body = "смотри " + Rig.pictureLink("static", "view.jpg") + " "
                       + Rig.pictureLink("service", "View001");
            Rig.servePicture("view.jpg", 640, 480);
            Rig.storeRow({ from: 704, body: body, at: 100 });
            const page = feed("dm:704");
            const bubble = waitBubble(page, body);
            tryVerify(() => thumbs(bubble).length === 2, 5000);

            // A picture on the static host: no report, no delete.
            let shown = openViewer(thumbs(bubble)[0]);
            tryVerify(() => item(shown, "viewerImage").status === Image.Ready, 10000);
            verify(!item(shown, "viewerReport").visible);
            verify(!item(shown, "viewerDelete").visible);
            verify(!shown.model.hasActions);

            const area = item(shown, "viewerDragArea");
            // 100 px down, released slowly: back at once, still open.
            dragOn(area, 0, 100, 20, 250);
            compare(shown.model.dragOffset, 0);
            verify(viewer() !== null);
            // 121 px: closes.
            dragOn(area, 0, 121, 20, 250);
            tryVerify(() => viewer() === null, 2000);

            // A fast upward flick stays, a fast downward one closes.
            shown = openViewer(thumbs(bubble)[0]);
            dragOn(item(shown, "viewerDragArea"), 0, -60, 2, 0);
            verify(viewer() !== null);
            dragOn(item(shown, "viewerDragArea"), 0, 50, 2, 0);
            tryVerify(() => viewer() === null, 2000);
            // The same flick on a UI thread held 60 ms after each move still closes.
            shown = openViewer(thumbs(bubble)[0]);
            dragOn(item(shown, "viewerDragArea"), 0, 50, 2, 0, 60);
            tryVerify(() => viewer() === null, 2000);

            // Zoomed in, drags pan the picture and leave the viewer open.
            shown = openViewer(thumbs(bubble)[0]);
            const zoomArea = item(shown, "viewerDragArea");
            mouseWheel(zoomArea, zoomArea.width / 2, zoomArea.height / 2, 0, 480);
            tryVerify(() => shown.model.zoomed, 2000);
            dragOn(zoomArea, 30, 200, 0, 0);
            verify(viewer() !== null);
            compare(shown.model.panY, 200);
            compare(shown.model.dragOffset, 0);
            keyClick(Qt.Key_Escape);
            tryVerify(() => viewer() === null, 2000);
        }

        function test_f_reportSomebodysPicture() {
            Rig.storeNode(705, "Жалоба", false);
            Rig.knowPicture("Rep0001");
            Rig.servePicture("Rep0001", 300, 200);
            const body = "чужое " + Rig.pictureLink("service", "Rep0001");
            Rig.storeRow({ from: 705, body: body, at: 100 });
            const page = feed("dm:705");
            const bubble = waitBubble(page, body);
            tryVerify(() => thumbs(bubble).length === 1, 5000);
            const shown = openViewer(thumbs(bubble)[0]);
            const report = item(shown, "viewerReport");
            tryVerify(() => report.visible, 3000);
            verify(!item(shown, "viewerDelete").visible);

            // A failure: an error toast, the viewer stays.
            Rig.dismissToasts();
            Rig.scriptService("Rep0001/report", 500);
            tap(report);
            const dialog = item(shown, "reportDialog");
            tryVerify(() => dialog.opened, 2000);
            tap(item(dialog, "confirmAction"));
            tryVerify(() => Rig.toast().length > 0, 5000);
            verify(Rig.toast() !== "Жалоба отправлена");
            tryVerify(() => !shown.model.busy, 3000);
            verify(viewer() !== null);

            // A report that goes through, with its reason.
            Rig.dismissToasts();
            tap(report);
            tryVerify(() => dialog.opened, 2000);
            const reason = item(dialog, "reportReason");
            reason.text = "   спам   ";
            tap(item(dialog, "confirmAction"));
            tryVerify(() => Rig.toast() === "Жалоба отправлена", 5000);
            tryVerify(() => report.visible, 3000);
            compare(Rig.serviceRequests("Rep0001/report"), 2);
            verify(Rig.lastServiceBody().indexOf("\"спам\"") >= 0, Rig.lastServiceBody());

            // While a report runs, the ring stands instead of the buttons.
            Rig.scriptService("Rep0001/report", 0);
            tap(report);
            tryVerify(() => dialog.opened, 2000);
            tap(item(dialog, "confirmAction"));
            tryVerify(() => item(shown, "viewerBusy").visible, 3000);
            verify(!report.visible);
            keyClick(Qt.Key_Escape);
            tryVerify(() => viewer() === null, 2000);
        }

        function test_g_deleteOwnUpload() {
            Rig.storeNode(706, "Своё", false);
            Rig.recordUpload("Own0001");
            Rig.servePicture("Own0001", 300, 200);
            const body = "моё " + Rig.pictureLink("service", "Own0001");
            Rig.storeRow({ from: 706, body: body, at: 100 });
            const page = feed("dm:706");
            const bubble = waitBubble(page, body);
            tryVerify(() => thumbs(bubble).length === 1, 5000);
            const shown = openViewer(thumbs(bubble)[0]);
            const remove = item(shown, "viewerDelete");
            tryVerify(() => remove.visible, 3000);
            verify(!item(shown, "viewerReport").visible);
            const dialog = item(shown, "deleteDialog");

            // A failed delete keeps the record and the viewer.
            Rig.dismissToasts();
            Rig.scriptService("Own0001", 500);
            tap(remove);
            tryVerify(() => dialog.opened, 2000);
            tap(item(dialog, "confirmAction"));
            tryVerify(() => Rig.toast().length > 0, 5000);
            verify(Rig.toast() !== "Картинка удалена");
            verify(Rig.toast().indexOf("token") < 0);
            tryVerify(() => remove.visible, 3000);
            verify(Rig.setting("images.uploads").indexOf("Own0001") >= 0);
            verify(viewer() !== null);

            // Cancelled: nothing happens.
            tap(remove);
            tryVerify(() => dialog.opened, 2000);
            tap(item(dialog, "confirmCancel"));
            tryVerify(() => !dialog.opened, 2000);
            compare(Rig.serviceRequests("Own0001"), 1);

            // Deleted: the toast, the record and the service forget it, the viewer closes.
            Rig.dismissToasts();
            const requestsBefore = Rig.pictureRequests("Own0001");
            tap(remove);
            tryVerify(() => dialog.opened, 2000);
            tap(item(dialog, "confirmAction"));
            tryVerify(() => Rig.toast().length > 0, 5000);
            compare(Rig.toast(), "Картинка удалена");
            tryVerify(() => viewer() === null, 3000);
            verify(!Rig.serviceHas("Own0001"));
            tryVerify(() => Rig.setting("images.uploads").indexOf("Own0001") < 0, 3000);

            // The thumbnail is fetched again when it is shown next.
            Rig.setSetting("chat.showImages", "false");
            tryVerify(() => thumbs(bubbleWith(page, body)).length === 0, 3000);
            Rig.setSetting("chat.showImages", "true");
            tryVerify(() => Rig.pictureRequests("Own0001") > requestsBefore, 10000);
        }

        function test_h_linksOpenTheirParsedAddress() {
            Rig.storeNode(707, "Ссылки", false);
            const body = "www.example.org, <b>x</b> &amp; javascript:alert(1) https://";
            Rig.storeRow({ from: 707, body: body, at: 100 });
            const plain = "<b>x</b> &amp; javascript:alert(1)";
            Rig.storeRow({ from: 707, body: plain, at: 200 });
            const page = feed("dm:707");
            const bubble = waitBubble(page, body);
            const text = item(bubble, "bubbleBody");
            compare(text.textFormat, Text.RichText);
            verify(text.richBody.indexOf("&lt;b&gt;x&lt;/b&gt; &amp;amp;") >= 0);
            verify(text.richBody.indexOf("<b>") < 0);
            const before = Rig.openedLinks().length;
            mousePress(text, 4, 8);
            wait(30);
            mouseRelease(text, 4, 8);
            tryVerify(() => Rig.openedLinks().length === before + 1, 2000);
            compare(Rig.openedLinks()[before], "https://www.example.org");

            const plainText = item(waitBubble(page, plain), "bubbleBody");
            compare(plainText.textFormat, Text.PlainText);
            compare(plainText.text, plain);
        }

        function test_i_swipeToReply() {
            Rig.storeNode(708, "Свайп", false);
            Rig.storeTexts(708, "", 40, "строка", 0, 10);
            const body = "ответь мне";
            Rig.storeRow({ from: 708, body: body, at: 1000 });
            const messageId = Rig.messageId(body);
            const page = feed("dm:708");
            const list = item(page, "messageList");
            const bubble = waitBubble(page, body);
            const swipe = item(bubble, "bubbleRow");
            verify(swipe.active);
            const box = item(bubble, "bubbleBox");
            const at = box.mapToItem(list, box.width / 2, box.height / 2);

            // 10 down and 5 left, then on down: the list scrolls, the bubble stays.
            const startY = list.contentY;
            mousePress(list, at.x, at.y);
            mouseMove(list, at.x - 5, at.y + 10);
            for (let i = 1; i <= 10; ++i)
                mouseMove(list, at.x - 5, at.y + 10 + 10 * i, 10);
            compare(swipe.offset, 0);
            mouseRelease(list, at.x - 5, at.y + 110);
            verify(list.contentY !== startY);
            compare(page.model.hasReplyTarget, false);

            // 150 left: the bubble stops at 96, one reply on release.
            tryVerify(() => !list.moving, 5000);
            list.positionViewAtBeginning();
            wait(Qt.styleHints.mouseDoubleClickInterval + 50);
            const again = waitBubble(page, body);
            const swipe2 = item(again, "bubbleRow");
            const box2 = item(again, "bubbleBox");
            const at2 = box2.mapToItem(list, box2.width / 2, box2.height / 2);
            mousePress(list, at2.x, at2.y);
            for (let i = 1; i <= 15; ++i)
                mouseMove(list, at2.x - 10 * i, at2.y);
            compare(swipe2.offset, 96);
            compare(swipe2.hapticTicks, 1);
            verify(item(again, "swipeBadgeLoader").active);
            mouseRelease(list, at2.x - 150, at2.y);
            tryVerify(() => page.model.hasReplyTarget, 2000);
            compare(page.model.replyMessageId, messageId);
            tryVerify(() => swipe2.offset === 0, 1000);
        }
    }
}
