import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The node text tile hosted alone, as a module section hosts it: the request when shown, the
// stored answer in the field (over typing too), the limits and the save with its toasts.
Item {
    id: root
    width: 700
    height: 900

    Component {
        id: tileComponent
        NodeTextTile {
            width: root.width
        }
    }

    TestCase {
        name: "NodeTextTile"
        when: windowShown

        function initTestCase() {
            Rig.connectRadio();
            tryVerify(() => Rig.radioReady(), 15000, "the radio did not get ready");
        }

        function init() {
            Rig.answerPackets("ack");
            Rig.clearToasts();
            Rig.forgetSent();
        }

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        function sentIs(list) {
            tryVerify(() => JSON.stringify(Rig.adminSent()) === JSON.stringify(list), 5000,
                      "sent " + JSON.stringify(Rig.adminSent()));
        }

        function toastIs(text, timeout) {
            // A bound for a loaded machine: the wait ends as soon as the toast shows.
            tryVerify(() => Rig.toast() === text, timeout ?? 30000, "toast " + Rig.toast());
        }

        function tile(key) {
            const made = createTemporaryObject(tileComponent, root, { textKey: key });
            verify(made !== null);
            return made;
        }

        // A tile whose request went out; what was sent is forgotten.
        function askedTile(key) {
            Rig.forgetSent();
            const made = tile(key);
            sentIs([key === "ringtone" ? "getRingtone+response" : "getCanned+response"]);
            Rig.forgetSent();
            return made;
        }

        // Types `text` at the end of the field, key by key.
        function typeAtEnd(field, text) {
            mouseClick(field);
            field.cursorPosition = field.length;
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i]);
        }

        function test_1_theStoredTextFillsTheFieldAndReplacesTyping() {
            const shown = tile("ringtone");
            const field = item(shown, "nodeTextField");
            const save = item(shown, "nodeTextSave");
            sentIs(["getRingtone+response"]);
            compare(item(shown, "nodeTextHelp").text,
                    "Язык передачи рингтона (RTTTL) - строка рингтона, используемая поддерживаемыми зуммерами во внешних уведомлениях.");

            // Markup from the radio shows as it is.
            Rig.answerText("ringtone", "<b>d=4</b>");
            tryCompare(field, "text", "<b>d=4</b>");
            compare(field.textFormat, TextEdit.PlainText);
            compare(item(shown, "nodeTextCounter").text, "10/230");
            verify(!save.enabled);

            typeAtEnd(field, "xy");
            compare(field.text, "<b>d=4</b>xy");
            verify(save.enabled);
            // Typing the stored text back: nothing to save.
            keyClick(Qt.Key_Backspace);
            keyClick(Qt.Key_Backspace);
            compare(field.text, "<b>d=4</b>");
            verify(!save.enabled);

            typeAtEnd(field, "zz");
            // Another stored text replaces what was typed.
            Rig.answerText("ringtone", "Другой");
            tryCompare(field, "text", "Другой");
            verify(!save.enabled);
            // The same text again leaves typing alone.
            typeAtEnd(field, "!");
            Rig.answerText("ringtone", "Другой");
            wait(200);
            compare(field.text, "Другой!");
            // One request for the tile's whole life.
            compare(Rig.adminSent(), ["getRingtone+response"]);
        }

        function test_2_anAcknowledgedSaveStoresTheBytesAndAQueuedOneDoesNot() {
            const shown = tile("cannedMessages");
            const field = item(shown, "nodeTextField");
            const save = item(shown, "nodeTextSave");
            sentIs(["getCanned+response"]);
            compare(item(shown, "nodeTextHelp").text, "Сообщения разделяются |");
            Rig.forgetSent();

            field.text = "Да|Нет";
            verify(save.enabled);
            mouseClick(save);
            toastIs("Сохранено");
            compare(Rig.adminSent(), ["setCanned:Да|Нет"]);
            compare(Rig.storedBytes("cannedMessages"), "d094d0b07cd09dd0b5d182");
            tryVerify(() => !save.enabled);
            Rig.clearToasts();
            Rig.forgetSent();

            // Taken into the radio's queue but never acknowledged.
            Rig.answerPackets("queueOnly");
            field.text = "Еду";
            mouseClick(save);
            tryVerify(() => !field.enabled);
            verify(!save.enabled);
            // The wait for the acknowledgement runs from the radio's acceptance: the session has
            // read it before the clock moves on (the radio having the packet was not enough; read a
            // second of the clock later, the wait outlasted the move).
            sentIs(["setCanned:Еду"]);
            tryVerify(() => Rig.sendsSettled(), 5000, "the radio's acceptance was not read");
            Rig.advance(301000);
            toastIs("Нода не подтвердила", 10000);
            compare(Rig.storedBytes("cannedMessages"), "d094d0b07cd09dd0b5d182");
            compare(field.text, "Еду");
            verify(field.enabled);
            verify(save.enabled);
        }

        function test_3_limits() {
            const canned = askedTile("cannedMessages");
            const field = item(canned, "nodeTextField");
            const save = item(canned, "nodeTextSave");
            const error = item(canned, "nodeTextError");
            const counter = item(canned, "nodeTextCounter");

            field.text = "ж".repeat(100);
            compare(counter.text, "200/200");
            compare(error.text, "");
            verify(save.enabled);
            field.text = "ж".repeat(100) + "a";
            compare(counter.text, "201/200");
            compare(error.text, "Не длиннее 200 байт");
            verify(!save.enabled);
            field.text = "ж".repeat(100);
            mouseClick(save);
            toastIs("Сохранено");
            compare(Rig.adminSent(), ["setCanned:" + "ж".repeat(100)]);

            const ringtone = askedTile("ringtone");
            const ringField = item(ringtone, "nodeTextField");
            const ringSave = item(ringtone, "nodeTextSave");
            ringField.text = "я".repeat(230);
            compare(item(ringtone, "nodeTextCounter").text, "230/230");
            verify(ringSave.enabled);
            ringField.text = "я".repeat(231);
            compare(item(ringtone, "nodeTextError").text, "Не длиннее 230 символов");
            verify(!ringSave.enabled);

            // A pasted 10 KB ringtone: the error, and nothing goes out.
            ringField.text = "a".repeat(10240);
            compare(item(ringtone, "nodeTextError").text, "Не длиннее 230 символов");
            verify(!ringSave.enabled);
            ringtone.model.save();
            wait(100);
            compare(Rig.adminSent(), []);

            ringField.text = "я".repeat(230);
            Rig.clearToasts();
            mouseClick(ringSave);
            toastIs("Сохранено");
            compare(Rig.adminSent(), ["setRingtone:" + "я".repeat(230)]);
        }

        function test_4_noToastOnceTheTileIsGone() {
            const shown = askedTile("ringtone");
            const field = item(shown, "nodeTextField");
            Rig.answerPackets("queueOnly");
            field.text = "d=8";
            mouseClick(item(shown, "nodeTextSave"));
            tryVerify(() => shown.model.saving);
            sentIs(["setRingtone:d=8"]);
            tryVerify(() => Rig.sendsSettled(), 5000, "the radio's acceptance was not read");
            shown.destroy();
            wait(0);
            Rig.advance(301000);
            // The save has ended, unacknowledged, with the tile gone.
            compare(Rig.awaitingAcknowledgement(), 0);
            wait(200);
            compare(Rig.toast(), "");
        }
    }
}
