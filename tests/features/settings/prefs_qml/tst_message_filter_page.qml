import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The message word filter page driven like a user. The cases run in name order and share one
// container; the first finds no words stored.
Item {
    id: root
    width: 800
    height: 1200

    Component {
        id: pageComponent
        MessageFilterPage {
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "MessageFilterPage"
        when: windowShown

        function init() {
            Rig.dismissAll();
        }

        function page() {
            const created = createTemporaryObject(pageComponent, root);
            verify(created !== null);
            // Laid out before anything is tapped.
            tryVerify(() => findChild(created, "pageColumn").height > 0
                      && !isPolishScheduled(findChild(created, "pageColumn")));
            waitForRendering(created);
            return created;
        }

        function item(from, name) {
            let found = null;
            tryVerify(() => (found = findChild(from, name)) !== null, 5000, "no item " + name);
            return found;
        }

        function words() {
            const stored = Rig.setting("messages.filter.words");
            return stored === "(none)" ? null : JSON.parse(stored);
        }

        function chipLabels(filter) {
            const labels = [];
            for (let i = 0; i < filter.model.chips.length; ++i)
                labels.push(item(filter, "filterChip:" + i).label);
            return labels;
        }

        // Types `text` into the field and adds it with Enter, or with the button.
        function add(filter, text, withButton) {
            const field = item(filter, "filterWordField");
            field.text = text;
            if (withButton) {
                mouseClick(item(filter, "filterAdd"));
            } else {
                field.forceActiveFocus();
                keyClick(Qt.Key_Return);
            }
        }

        function test_1_noWords() {
            const filter = page();
            const empty = item(filter, "filterEmpty");
            compare(empty.text, "Фильтр слов не настроен");
            verify(empty.visible);
            verify(!item(filter, "filterChips").visible);
            compare(item(filter, "filterWordField").placeholderText, "Слово или regex:шаблон");
            compare(item(filter, "filterAdd").tip, "Добавить");
            verify(!item(filter, "filterOn:switch").checked);
        }

        function test_2_addingTrimsAndIgnoresLetterCase() {
            const filter = page();
            add(filter, "  Спам  ", false);
            tryVerify(() => words() !== null, 3000);
            compare(words(), ["Спам"]);
            compare(item(filter, "filterWordField").text, "");
            tryCompare(filter.model.chips, "length", 1);
            compare(chipLabels(filter), ["Спам"]);
            verify(!item(filter, "filterEmpty").visible);

            add(filter, "СПАМ", true);
            tryCompare(item(filter, "filterWordField"), "text", "");
            wait(100);
            compare(words(), ["Спам"]);
            compare(Rig.toasts(), []);
        }

        function test_3_brokenPatternsAreRefused_data() {
            return [
                { tag: "no pattern", text: "regex:" },
                { tag: "unbalanced", text: "regex:(" },
            ];
        }
        function test_3_brokenPatternsAreRefused(data) {
            const filter = page();
            const before = Rig.setting("messages.filter.words");
            add(filter, data.text, false);
            tryVerify(() => Rig.toasts().length === 1, 3000);
            compare(Rig.toasts(), ["Неверное регулярное выражение"]);
            compare(item(filter, "filterWordField").text, data.text);
            compare(Rig.setting("messages.filter.words"), before);
        }

        function test_4_chipsInStoredOrderAndDeleting() {
            Rig.setSetting("messages.filter.words", JSON.stringify(["regex:(", "a", "b", "a"]));
            const filter = page();
            tryCompare(filter.model.chips, "length", 4);
            compare(chipLabels(filter), ["regex:(", "a", "b", "a"]);
            compare(item(filter, "filterChip:0").iconName, "code");
            compare(item(filter, "filterChip:1").iconName, "");

            mouseClick(item(item(filter, "filterChip:1"), "filterChipDelete"));
            tryVerify(() => JSON.stringify(words()) === JSON.stringify(["regex:(", "b"]), 3000);
            tryCompare(filter.model.chips, "length", 2);
            compare(chipLabels(filter), ["regex:(", "b"]);
        }

        function test_5_switchingOffKeepsTheWords() {
            const filter = page();
            const storedWords = Rig.setting("messages.filter.words");
            const control = item(filter, "filterOn:switch");
            mouseClick(control);
            tryCompare(control, "checked", true);
            compare(Rig.setting("messages.filter.on"), "true");
            mouseClick(control);
            tryCompare(control, "checked", false);
            compare(Rig.setting("messages.filter.on"), "false");
            compare(Rig.setting("messages.filter.words"), storedWords);
        }

        function test_6_hostileEntries() {
            Rig.setSetting("messages.filter.words", "[]");
            const filter = page();
            tryCompare(filter.model.chips, "length", 0);
            const huge = "я".repeat(10000);
            add(filter, huge, false);
            tryVerify(() => words() !== null && words().length === 1, 3000);
            compare(words()[0], huge);
            tryCompare(filter.model.chips, "length", 1);
            compare(item(filter, "filterChip:0").label, "я".repeat(64) + "…");
            verify(item(filter, "filterChip:0").width < root.width);

            add(filter, "regex:(a+)+$", false);
            tryVerify(() => words().length === 2, 3000);
            compare(words()[1], "regex:(a+)+$");
            tryCompare(filter.model.chips, "length", 2);
            compare(Rig.toasts(), []);

            add(filter, "<b>жирный</b>", false);
            tryVerify(() => words().length === 3, 3000);
            tryCompare(filter.model.chips, "length", 3);
            const label = findChild(item(filter, "filterChip:2"), "chipLabel");
            compare(label.textFormat, Text.PlainText);
        }

        function test_7_aStoredListThatIsNoArray() {
            Rig.setSetting("messages.filter.words", "{\"a\": 1}");
            const filter = page();
            tryCompare(filter.model.chips, "length", 0);
            verify(item(filter, "filterEmpty").visible);
            add(filter, "x", false);
            tryVerify(() => JSON.stringify(words()) === JSON.stringify(["x"]), 3000);
        }
    }
}
