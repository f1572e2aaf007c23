import QtQuick
import QtQuick.Controls
import QtTest
import Korvane

// The confirmation dialog answers once per opening: "Отмена" false, the action true, the third
// button its own result, and every other way of closing false.
Item {
    id: root
    width: 800
    height: 600

    Component {
        id: dialogComponent
        ConfirmDialog {
            title: "Удалить?"
            text: "Пояснение"
            actionText: "Удалить"
        }
    }

    TestCase {
        name: "ConfirmDialog"
        when: windowShown

        property var answers: []

        function opened(properties) {
            const dialog = createTemporaryObject(dialogComponent, root, properties || {});
            verify(dialog !== null);
            answers = [];
            dialog.finished.connect(result => answers.push(result));
            dialog.open();
            tryVerify(() => dialog.opened);
            return dialog;
        }

        function closed(dialog) {
            tryVerify(() => !dialog.visible);
        }

        function test_answers_data() {
            return [
                { tag: "Отмена", how: "cancel", answer: false },
                { tag: "the action", how: "action", answer: true },
                { tag: "the third button", how: "extra", answer: "services" },
                { tag: "Esc", how: "escape", answer: false },
                { tag: "Alt+Left", how: "back", answer: false },
                { tag: "a tap outside", how: "outside", answer: false },
                { tag: "the mouse's back button on its text", how: "backOnText", answer: false },
                { tag: "the mouse's back button on the action", how: "backOnAction", answer: false },
                { tag: "close()", how: "close", answer: false },
            ];
        }

        function test_answers(data) {
            const dialog = opened({ extraText: "Третий", extraResult: "services" });
            if (data.how === "cancel")
                mouseClick(findChild(dialog, "confirmCancel"));
            else if (data.how === "action")
                mouseClick(findChild(dialog, "confirmAction"));
            else if (data.how === "extra")
                mouseClick(findChild(dialog, "confirmExtra"));
            else if (data.how === "escape")
                keyClick(Qt.Key_Escape);
            else if (data.how === "back")
                keyClick(Qt.Key_Left, Qt.AltModifier);
            else if (data.how === "outside")
                mouseClick(root, 5, 5);
            else if (data.how === "backOnText")
                mouseClick(findChild(dialog, "confirmText"), 5, 5, Qt.BackButton);
            else if (data.how === "backOnAction")
                mouseClick(findChild(dialog, "confirmAction"), 5, 5, Qt.BackButton);
            else
                dialog.close();
            closed(dialog);
            compare(answers, [data.answer]);

            // Opened again, it starts from "no" whatever it answered before.
            dialog.open();
            tryVerify(() => dialog.opened);
            keyClick(Qt.Key_Escape);
            closed(dialog);
            compare(answers, [data.answer, false]);
        }

        function test_texts_and_colours() {
            const plain = opened();
            compare(findChild(plain, "confirmTitle").text, "Удалить?");
            compare(findChild(plain, "confirmText").text, "Пояснение");
            compare(findChild(plain, "confirmCancel").text, "Отмена");
            compare(findChild(plain, "confirmAction").text, "Удалить");
            verify(!findChild(plain, "confirmExtra").visible);
            compare(plain.actionColor, Theme.colors.primary);
            // Cancel first, the action at the end.
            verify(findChild(plain, "confirmCancel").x < findChild(plain, "confirmAction").x);
            plain.close();
            closed(plain);

            const destructive = opened({ destructive: true, text: "" });
            compare(destructive.actionColor, Theme.colors.error);
            verify(!findChild(destructive, "confirmText").visible);
            destructive.close();
            closed(destructive);

            const three = opened({ extraText: "Третий", actionFilled: false });
            verify(findChild(three, "confirmExtra").visible);
            verify(findChild(three, "confirmAction").flat);
            verify(findChild(three, "confirmAction").x < findChild(three, "confirmExtra").x);
            three.close();
            closed(three);
        }
    }
}
