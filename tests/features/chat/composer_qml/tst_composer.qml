import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The composer under a chat's feed driven like a user: texts typed and sent with Enter to the
// fake radio, parts 4 s apart on the rig's virtual clock, the GlyphZip chip, the ping question,
// replies, a chat switched during a run, pictures through the fake file dialog to the image
// service's stand-in, a drag that puts the keyboard away, and a dropped link. The cases run in
// name order and share one container and radio.
Item {
    id: root
    width: 900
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
        name: "Composer"
        when: windowShown

        readonly property string nodeIdPrefix: "!10000001"

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        // Clicks `target` once the layouts it sits in have placed it, the pointer moved onto it
        // first as a user's is: a pointer left resting where an earlier case hovered keeps the item
        // there hovered in a feed made since, and its tooltip (the zip chip's lies over the reply
        // banner's cancel button) takes a click that comes without a move.
        function tap(target) {
            for (let node = target.parent; node && node !== root; node = node.parent)
                tryVerify(() => !isPolishScheduled(node));
            mouseMove(target);
            mouseClick(target);
        }

        // The feed of `chatId`, once it can be written to.
        function feed(chatId) {
            const created = createTemporaryObject(feedComponent, root, { chatId: chatId });
            verify(created !== null);
            tryVerify(() => created.model.ready && created.model.canWrite, 5000);
            return created;
        }

        // The dialog called `name` when it is open, else null.
        function dialog(from, name) {
            const found = findChild(from, name);
            return found && found.opened ? found : null;
        }

        function sentCount() {
            return Rig.sentTexts().length;
        }

        // Lets queued work run for a moment; the count of texts stays `count`.
        function stillSent(count) {
            wait(150);
            compare(sentCount(), count);
        }

        function initTestCase() {
            Rig.connectRadio();
            tryVerify(() => Rig.radioReady(), 10000);
        }

        function init() {
            Rig.dismissAll();
        }

        function test_a_counterPartsAndEnter() {
            const f = feed("тест канал");
            const field = item(f, "composerField");
            const counter = item(f, "composerCounter");
            const sendButton = item(f, "sendButton");
            const progress = item(f, "sendProgress");
            const before = sentCount();
            field.forceActiveFocus();
            verify(field.activeFocus);
            compare(field.placeholderText, "Сообщение");
            compare(field.textFormat, TextEdit.PlainText);

            // Blanks: no counter, send off, Enter does nothing.
            field.text = "  \n ";
            verify(!counter.visible);
            verify(!sendButton.enabled);
            keyClick(Qt.Key_Return);
            stillSent(before);

            // Shift+Enter breaks the line.
            field.text = "раз";
            field.cursorPosition = field.length;
            keyClick(Qt.Key_Return, Qt.ShiftModifier);
            compare(field.text, "раз\n");
            stillSent(before);

            // 200 bytes: one part without a prefix; the input is cleared and keeps the focus.
            field.text = "я".repeat(100);
            verify(counter.visible);
            compare(counter.text, "200 / 200");
            compare(counter.color, Theme.colors.onSurfaceVariant);
            verify(sendButton.enabled);
            keyClick(Qt.Key_Return);
            tryVerify(() => sentCount() === before + 1, 5000);
            compare(Rig.sentTexts()[before], "1|0|" + "я".repeat(100));
            compare(field.text, "");
            verify(field.activeFocus);

            // 201 bytes with the keypad's Enter: "[1/2]" at once, "[2/2]" 4 s later.
            field.text = "я".repeat(100) + "x";
            compare(counter.text, "201 байт · уйдёт 2 сообщениями");
            keyClick(Qt.Key_Enter, Qt.KeypadModifier);
            tryVerify(() => sentCount() === before + 2, 5000);
            compare(Rig.sentTexts()[before + 1], "1|0|[1/2] " + "я".repeat(97));
            verify(progress.visible);
            compare(progress.text, "1/2");
            verify(!sendButton.visible);
            keyClick(Qt.Key_Return);
            Rig.advance(3999);
            stillSent(before + 2);
            Rig.advance(1);
            tryVerify(() => sentCount() === before + 3, 5000);
            compare(Rig.sentTexts()[before + 2], "1|0|[2/2] яяяx");
            compare(field.text, "");
            verify(!progress.visible);
            verify(sendButton.visible);
            verify(field.activeFocus);

            // Six parts: the error in the error colour, send off, Enter does nothing.
            field.text = "ж".repeat(600);
            compare(counter.text, "Слишком длинно: больше 5 сообщений");
            compare(counter.color, Theme.colors.error);
            verify(!sendButton.enabled);
            keyClick(Qt.Key_Return);
            Rig.advance(5000);
            stillSent(before + 3);

            // A paste of a megabyte shows the error at once.
            field.text = "текст ".repeat(170000);
            compare(counter.text, "Слишком длинно: больше 5 сообщений");
            verify(!sendButton.enabled);

            // At level 1 the counter and the part use the compressed text.
            field.text = "о".repeat(150);
            compare(counter.text, "300 байт · уйдёт 2 сообщениями");
            Rig.setSetting("chat.glyphZipLevel", "1");
            tryCompare(counter, "text", "150 / 200");
            keyClick(Qt.Key_Return);
            tryVerify(() => sentCount() === before + 4, 5000);
            compare(Rig.sentTexts()[before + 3], "1|0|" + "o".repeat(150));
            Rig.setSetting("chat.glyphZipLevel", "0");
            tryCompare(item(f, "zipChip"), "tip", "GlyphZip выключен", 5000);
        }

        function test_b_zipChip() {
            const f = feed("тест канал");
            const chip = item(f, "zipChip");
            const looks = [
                ["#9e9e9e", "GlyphZip выключен"],
                ["#4caf50", "Уровень 1: безопасные замены"],
                ["#ffc107", "Уровень 2: + похожие символы"],
                ["#f44336", "Уровень 3: максимальное сжатие"]
            ];
            tryCompare(chip, "tip", looks[0][1], 5000);
            verify(Qt.colorEqual(chip.levelColor, looks[0][0]));
            for (let level = 0; level < 4; ++level) {
                const next = (level + 1) % 4;
                tap(chip);
                tryCompare(chip, "tip", looks[next][1], 5000);
                verify(Qt.colorEqual(chip.levelColor, looks[next][0]));
                compare(Rig.setting("chat.glyphZipLevel"), String(next));
            }
            // From level 3 a tap stores "0" (the loop's last step); the tooltip shows on hover.
            compare(Rig.setting("chat.glyphZipLevel"), "0");
            mouseMove(chip);
            tryVerify(() => item(chip, "zipChipTip").visible, 3000);
            compare(item(chip, "zipChipTip").text, "GlyphZip выключен");
            // The label stays readable on the chip at every level, amber included.
            Rig.setSetting("chat.glyphZipLevel", "2");
            tryCompare(chip, "tip", looks[2][1], 5000);
            const label = item(chip, "zipChipLabel");
            verify(Theme.contrast(label.color, chip.surface) >= 4.5);
            Rig.setSetting("chat.glyphZipLevel", "0");
            tryCompare(chip, "tip", looks[0][1], 5000);
        }

        function test_c_pingCancelledKeepsTheText() {
            const f = feed("longfast");
            const field = item(f, "composerField");
            const before = sentCount();
            field.forceActiveFocus();
            field.text = "тест";
            keyClick(Qt.Key_Return);
            tryVerify(() => dialog(f, "pingDialog") !== null, 5000);
            mouseClick(item(dialog(f, "pingDialog"), "confirmCancel"));
            tryVerify(() => !item(f, "sendProgress").visible, 5000);
            stillSent(before);
            compare(Rig.toast(), "");
            compare(field.text, "тест");
            tryVerify(() => field.activeFocus, 3000);
            field.text = "";
        }

        function test_d_replyAnsweredByTheFirstPartOnly() {
            const f = feed("тест канал");
            const field = item(f, "composerField");
            const banner = item(f, "replyBanner");
            const packet = Rig.hear(0x10000001, 1, "кто тут?");
            let id = -1;
            tryVerify(() => (id = Rig.messageIdOf("кто тут?")) >= 0, 5000);
            // The feed lists the row a moment after the database has it.
            tryVerify(() => f.model.messages.indexOfPacket(packet) >= 0, 5000);
            verify(!banner.visible);

            // A new target shows in the banner and takes the focus; "Отменить ответ" drops it.
            field.focus = false;
            verify(!field.activeFocus);
            f.model.replyTo(id);
            verify(banner.visible);
            compare(item(f, "replyText").text, nodeIdPrefix + ": кто тут?");
            compare(item(f, "replyText").textFormat, Text.PlainText);
            tryVerify(() => field.activeFocus, 3000);
            compare(item(f, "cancelReplyButton").tip, "Отменить ответ");
            tap(item(f, "cancelReplyButton"));
            verify(!banner.visible, "the tap did not reach the cancel button");

            f.model.replyTo(id);
            const before = sentCount();
            const packetId = 0x7001;
            field.text = "я".repeat(100) + "x";
            keyClick(Qt.Key_Return);
            tryVerify(() => sentCount() === before + 1, 5000);
            verify(!banner.visible);
            Rig.advance(4000);
            tryVerify(() => sentCount() === before + 2, 5000);
            const sent = Rig.sentTexts();
            compare(sent[before], "1|" + packetId + "|[1/2] " + "я".repeat(97));
            compare(sent[before + 1], "1|0|[2/2] яяяx");
        }

        function test_e_chatSwitchedDuringARun() {
            const f = feed("тест канал");
            const field = item(f, "composerField");
            const text = "я".repeat(100) + "x";
            const before = sentCount();
            field.forceActiveFocus();
            field.text = text;
            keyClick(Qt.Key_Return);
            tryVerify(() => sentCount() === before + 1, 5000);

            f.chatId = "longfast";
            compare(field.text, "");
            verify(!item(f, "sendProgress").visible);
            Rig.advance(10000);
            stillSent(before + 1);

            // Coming back shows the whole text, also on a screen made anew.
            f.chatId = "тест канал";
            compare(field.text, text);
            compare(field.cursorPosition, field.length);
            f.destroy();
            const again = feed("тест канал");
            compare(item(again, "composerField").text, text);
            item(again, "composerField").text = "";
        }

        function test_f_pictures() {
            const f = feed("тест канал");
            const field = item(f, "composerField");
            const attach = item(f, "attachButton");
            const ring = item(f, "uploadRing");
            verify(item(f, "attachBox").visible);
            verify(attach.visible);
            verify(attach.enabled);
            compare(attach.tip, "Картинка");
            verify(!ring.visible);
            const png = Rig.pictureFile("png");

            // The link joins the text by its end; the input gets the focus back 400 ms later.
            const joins = [["смотри", "смотри "], ["смотри ", "смотри "], ["смотри\n", "смотри\n"],
                           ["", ""]];
            for (const join of joins) {
                field.forceActiveFocus();
                field.text = join[0];
                const uploads = Rig.uploadRequests();
                Rig.answerDialog(png);
                tap(attach);
                tryVerify(() => Rig.toast() === "Картинка загружена, хранится 3 дня", 10000);
                const link = "https://img.example/img" + String(uploads + 1).padStart(4, "0");
                compare(field.text, join[1] + link);
                compare(field.cursorPosition, field.length);
                verify(Rig.lastUploadIs(png));
                verify(!field.activeFocus);
                Rig.advance(399);
                wait(20);
                verify(!field.activeFocus);
                Rig.advance(1);
                tryVerify(() => field.activeFocus, 3000);
                Rig.dismissAll();
            }

            // A header claiming 30000 by 30000 pixels goes as the bytes it is.
            const huge = Rig.pictureFile("huge");
            field.text = "";
            Rig.answerDialog(huge);
            tap(attach);
            tryVerify(() => Rig.toast() === "Картинка загружена, хранится 3 дня", 10000);
            verify(Rig.lastUploadIs(huge));
            Rig.advance(400);

            // Failures: an error toast, the text as it was.
            field.text = "было";
            const failures = [
                [413, "{\"error\":\"too_large\"}", png, "Картинка слишком большая", 1],
                [500, "", png, "сервер ответил 500", 1],
                [0, "", Rig.pictureFile("large"), "Картинка больше 10 МБ", 0],
                [0, "", Rig.pictureFile("text"), "Файл не похож на картинку", 0]
            ];
            for (const failure of failures) {
                Rig.dismissAll();
                const uploads = Rig.uploadRequests();
                if (failure[4] > 0)
                    Rig.scriptUpload(failure[0], failure[1]);
                Rig.answerDialog(failure[2]);
                tap(attach);
                tryVerify(() => Rig.toast() === failure[3], 10000);
                compare(Rig.uploadRequests(), uploads + failure[4]);
                compare(field.text, "было");
                tryVerify(() => attach.visible, 3000);
                Rig.advance(400);
            }

            // A time-out: the ring while it waits, then the error.
            Rig.dismissAll();
            const uploads = Rig.uploadRequests();
            Rig.scriptUpload(0, "");
            Rig.answerDialog(png);
            tap(attach);
            tryVerify(() => Rig.uploadRequests() === uploads + 1, 10000);
            verify(ring.visible);
            verify(!attach.visible);
            Rig.expireUpload();
            tryVerify(() => Rig.toast() === "Сервис картинок не отвечает — проверьте интернет", 10000);
            verify(!ring.visible);
            compare(field.text, "было");
            Rig.advance(400);

            // Nothing picked: nothing sent, the focus back 400 ms later.
            const dialogs = Rig.dialogRequests();
            Rig.answerDialog("");
            verify(attach.enabled);
            tap(attach);
            tryVerify(() => Rig.dialogRequests() === dialogs + 1, 3000);
            verify(!field.activeFocus);
            Rig.advance(400);
            tryVerify(() => field.activeFocus, 3000);
            compare(Rig.uploadRequests(), uploads + 1);
            compare(field.text, "было");
            field.text = "";
        }

        function test_g_downwardDragPutsTheKeyboardAway() {
            const f = feed("тест канал");
            const field = item(f, "composerField");
            const counter = item(f, "composerCounter");
            field.forceActiveFocus();
            field.text = "привет";
            verify(counter.visible);
            for (let node = counter.parent; node && node !== root; node = node.parent)
                tryVerify(() => !isPolishScheduled(node));
            // A pointer moved down pixel by pixel from the middle of the counter.
            const dragDown = by => {
                const x = counter.width / 2;
                const y = counter.height / 2;
                mousePress(counter, x, y);
                for (let step = 1; step <= by; ++step)
                    mouseMove(counter, x, y + step);
                mouseRelease(counter, x, y + by);
            };
            dragDown(4);
            verify(field.activeFocus);
            dragDown(12);
            verify(!field.activeFocus);
            field.text = "";
        }

        function test_z_disconnected() {
            const f = feed("тест канал");
            const field = item(f, "composerField");
            const before = sentCount();
            Rig.dropLink();
            tryCompare(field, "placeholderText", "Подключитесь к ноде, чтобы писать", 5000);
            verify(!item(f, "attachButton").enabled);
            field.forceActiveFocus();
            field.text = "привет";
            verify(!item(f, "sendButton").enabled);
            keyClick(Qt.Key_Return);
            stillSent(before);
            compare(field.text, "привет");
            field.text = "";
        }
    }
}
