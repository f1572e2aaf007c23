import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The channel share, import and scan pages driven like a user against the fake radio. The cases
// run in name order and share one container and radio: the first ones run before the radio is
// connected.
Item {
    id: root
    width: 900
    height: 1600

    AppRouter {
        id: testRouter
    }

    Component {
        id: shareComponent
        ChannelSharePage {
            router: testRouter
            width: root.width
            height: root.height
        }
    }

    Component {
        id: importComponent
        ChannelImportPage {
            router: testRouter
            width: root.width
            height: root.height
        }
    }

    Component {
        id: scanComponent
        ChannelScanPage {
            router: testRouter
            width: root.width
            height: root.height
        }
    }

    Component {
        id: qrComponent
        QrCodeImage { }
    }

    SignalSpy {
        id: scannedSpy
        signalName: "scanned"
    }

    TestCase {
        name: "ChannelPages"
        when: windowShown

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        function click(from, name) {
            const target = item(from, name);
            tryVerify(() => !isPolishScheduled(target));
            mouseClick(target);
        }

        // The paste button pressed. A synthetic mouse click on this icon button does not reach it
        // offscreen (the cause is not known), so the button's own signal stands in for it.
        function paste(page) {
            item(page, "importPaste").clicked();
        }

        function connected() {
            if (!Rig.radioReady()) {
                Rig.connectRadio();
                tryVerify(() => Rig.radioReady(), 15000, "the radio did not get ready");
            }
        }

        function importPage(text) {
            const page = createTemporaryObject(importComponent, root);
            verify(page !== null);
            if (text !== undefined)
                item(page, "importField").text = text;
            return page;
        }

        function test_a_notReadyKeepsSaveDisabled() {
            const page = importPage(Rig.link(["Лес"]));
            tryVerify(() => page.model.hasLink);
            verify(item(page, "importSlots").visible);
            verify(!item(page, "importWarning").visible);
            verify(item(page, "importSave").visible);
            verify(!item(page, "importSave").enabled);
        }

        function test_b_shareBuildsTheLink() {
            connected();
            const page = createTemporaryObject(shareComponent, root);
            tryVerify(() => findChild(page, "shareChannel:1") !== null);
            compare(item(item(page, "shareChannel:0"), "tileTitle").text, "LongFast");
            compare(item(item(page, "shareChannel:1"), "tileTitle").text, "Дача");

            // Both ticked, replace on: two channels and the LoRa settings.
            const link = item(page, "shareLink");
            tryVerify(() => link.visible);
            let parsed = Rig.parse(link.text);
            compare(parsed.names, ["", "Дача"]);
            compare(parsed.add, false);
            compare(parsed.lora, true);
            verify(item(page, "shareQrCode").visible);
            verify(item(item(page, "shareQrCode"), "qrCodeImage").visible);
            tryCompare(item(item(page, "shareQrCode"), "qrCodeImage"), "status", Image.Ready);

            // Off: the add-only form without LoRa settings.
            click(page, "shareReplace");
            verify(link.text.indexOf("?add=true") > 0);
            parsed = Rig.parse(link.text);
            compare(parsed.add, true);
            compare(parsed.lora, false);
            compare(parsed.names.length, 2);
            compare(item(item(page, "shareReplaceRow"), "tileSubtitle").text,
                "Каналы будут добавлены; существующие каналы и настройки LoRa сохранятся.");

            // Copy: the clipboard and a toast.
            Rig.clearToasts();
            click(page, "shareCopy");
            compare(Rig.clipboard(), link.text);
            compare(Rig.toasts(), ["Скопировано"]);

            // None ticked: no code, no text, no button.
            click(page, "shareCheck:0");
            click(page, "shareCheck:1");
            verify(!item(page, "shareQrCode").visible);
            verify(!link.visible);
            verify(!item(page, "shareCopy").visible);
        }

        function test_c_importModes() {
            connected();
            const page = importPage(Rig.link(["Лес"], true));
            tryVerify(() => page.model.hasLink);
            // An add-only link: "Добавить каналы", replacing disabled.
            verify(item(page, "importModeAdd").checked);
            verify(!item(page, "importModeReplace").enabled);
            compare(item(page, "importExplanation").text,
                "В QR-коде были найдены следующие каналы. Существующие каналы будут сохранены.");
            compare(item(page, "importSlots").text, "3 of 8 channel slots will be used");
            tryVerify(() => item(page, "importSave").enabled);

            // A full link, add chosen, then a full link pasted: back to replacing.
            const full = Rig.link(["Лес", ""]);
            item(page, "importField").text = full;
            verify(item(page, "importModeReplace").checked);
            click(page, "importModeAdd");
            verify(page.model.addMode);
            Rig.setClipboard(full);
            compare(Rig.clipboard(), full);
            paste(page);
            verify(!page.model.addMode);
            verify(item(page, "importModeReplace").checked);
            compare(item(item(page, "importChannel:1"), "tileTitle").text, "по умолчанию");
            compare(item(page, "importLock:0").name, "lock");
            compare(item(page, "importLock:1").name, "lock_open");

            // A clipboard without text: the paste button does nothing.
            Rig.setClipboardWithoutText();
            paste(page);
            compare(page.model.text, full);
        }

        function test_d_importWarnings() {
            connected();
            const page = importPage();
            const cases = [
                { text: Rig.link(["", ""]), warning: "Имена каналов в ссылке повторяются" },
                { text: Rig.link(["Дача"], true), warning: "На ноде уже есть канал «Дача»" },
                { text: Rig.link(["A"], false, false),
                  warning: "В ссылке нет настроек LoRa — каналы можно только добавить" },
                { text: Rig.link(["1", "2", "3", "4", "5", "6", "7", "8", "9"]),
                  warning: "В ссылке больше 8 каналов" },
                { text: Rig.link(["1", "2", "3", "4", "5", "6", "7"], true),
                  warning: "Не хватает свободных слотов: нужно 7, свободно 6" }
            ];
            for (const c of cases) {
                item(page, "importField").text = c.text;
                const note = item(page, "importWarning");
                verify(note.visible, c.warning);
                compare(item(note, "warningText").text, c.warning);
                verify(!item(page, "importSlots").visible);
                verify(!item(page, "importSave").enabled);
            }

            // Bad text: the parse message, nothing else; markup in a name stays text.
            item(page, "importField").text = "<https://user@example.org:8080/e/#AAAA>";
            verify(item(page, "importError").visible);
            verify(!item(page, "importDetails").visible);
            verify(!item(page, "importSave").visible);
            item(page, "importField").text = "   ";
            verify(!item(page, "importError").visible);
            // A megabyte pasted: the length message, and the page goes on.
            Rig.setClipboard("meshtastic://e/#" + "A".repeat(1 << 20));
            paste(page);
            compare(item(page, "importError").text, "Ссылка слишком длинная");
            verify(!item(page, "importDetails").visible);
            item(page, "importField").text = Rig.link(["<b>x</b>"]);
            const title = item(item(page, "importChannel:0"), "tileTitle");
            compare(title.text, "<b>x</b>");
            compare(title.textFormat, Text.PlainText);
        }

        function test_e_importReplaces() {
            connected();
            Rig.acknowledgeAll();
            Rig.clearToasts();
            const page = importPage(Rig.link(["Лес", "Поле"]));
            tryVerify(() => item(page, "importSave").enabled);
            click(page, "importSave");
            const dialog = item(page, "importConfirm");
            tryVerify(() => dialog.opened);
            compare(dialog.title, "Заменить каналы");
            compare(dialog.text, "Каналы и настройки LoRa на ноде будут заменены.");
            dialog.answer(true);
            tryVerify(() => Rig.toasts().length > 0, 20000);
            compare(Rig.toasts(), ["Каналы сохранены"]);
            compare(Rig.adminKinds(), ["begin", "channel:0", "channel:1", "channel:2", "channel:3",
                "channel:4", "channel:5", "channel:6", "channel:7", "lora", "commit"]);
            tryVerify(() => Rig.storedChannels()[0] === "0|Лес|1");
            compare(Rig.storedChannels().slice(0, 3), ["0|Лес|1", "1|Поле|2", "2||0"]);
            compare(Rig.storedHopLimit(), 6);
        }

        function test_f_importRejectedMidway() {
            connected();
            Rig.clearToasts();
            const before = Rig.storedChannels();
            const hops = Rig.storedHopLimit();
            const sent = Rig.adminKinds().length;
            Rig.rejectAfter(sent + 3);
            const text = Rig.link(["Новый"]);
            const page = importPage(text);
            tryVerify(() => item(page, "importSave").enabled);
            click(page, "importSave");
            const dialog = item(page, "importConfirm");
            tryVerify(() => dialog.opened);
            dialog.answer(true);
            tryVerify(() => Rig.toasts().length > 0, 20000);
            compare(Rig.toasts(), ["Нода не подтвердила"]);
            compare(Rig.storedChannels(), before);
            compare(Rig.storedHopLimit(), hops);
            // The page stays with its content and can try again.
            compare(page.model.text, text);
            verify(!page.model.importing);
            Rig.acknowledgeAll();
            tryVerify(() => item(page, "importSave").enabled);
        }

        function test_g_scanReturnsTheFirstLink() {
            connected();
            testRouter.start("/settings/channels/import");
            const page = createTemporaryObject(scanComponent, root);
            scannedSpy.target = page.model;
            scannedSpy.clear();
            tryVerify(() => Rig.cameraRunning());
            verify(item(page, "scanCamera").visible);
            Rig.detect(["hello"]);
            compare(scannedSpy.count, 0);
            const first = Rig.link(["Лес"]);
            Rig.detect(["hello", first]);
            compare(scannedSpy.count, 1);
            compare(scannedSpy.signalArguments[0][0], first);
            Rig.detect([Rig.link(["Поле"])]);
            compare(scannedSpy.count, 1);
        }

        function test_h_scanWithoutCamera() {
            Rig.setCameraError("noCamera");
            const page = createTemporaryObject(scanComponent, root);
            const empty = item(page, "scanUnavailable");
            tryVerify(() => empty.visible);
            compare(item(empty, "emptyText").text, "Камера недоступна: noCamera");
            Rig.setCameraError("");
        }

        function test_i_qrCodeTooLong() {
            const code = createTemporaryObject(qrComponent, root, { text: "x".repeat(4000) });
            verify(code !== null);
            verify(item(code, "qrCodeError").visible);
            verify(!item(code, "qrCodeImage").visible);
            code.text = "hello";
            verify(!item(code, "qrCodeError").visible);
            tryCompare(item(code, "qrCodeImage"), "status", Image.Ready);
            compare(code.width, 292);
        }
    }
}
