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

    Component {
        id: fieldDialogComponent
        ConfirmDialog {
            title: "Пожаловаться на картинку?"
            actionText: "Пожаловаться"
            contentItem: InputField {
                objectName: "reasonField"
                placeholderText: "Что не так (необязательно)"
            }
        }
    }

    // A dialog declared inside a popup over the whole window, as the picture viewer's are: it
    // starts in the popup's content, which has no size until the popup opens.
    Component {
        id: nestedComponent
        Popup {
            readonly property ConfirmDialog dialog: inner
            parent: Overlay.overlay
            width: parent ? parent.width : 0
            height: parent ? parent.height : 0
            modal: true
            ConfirmDialog {
                id: inner
                title: "Удалить картинку?"
                text: "Ссылка в отправленных сообщениях перестанет открываться."
                actionText: "Удалить"
                destructive: true
            }
        }
    }

    Component {
        id: emptyWindowComponent
        Window {
            property alias dialog: loader.item
            property Component content
            width: 0
            height: 0
            visible: true
            Loader {
                id: loader
                sourceComponent: content
            }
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
    
        // An input field as the content: typed into and answered; the run fails on any warning
        // the dialog gives on the way (a binding loop, an object left half made).
        function test_inputFieldAsContent() {
            const dialog = createTemporaryObject(fieldDialogComponent, root);
            answers = [];
            dialog.finished.connect(result => answers.push(result));
            dialog.open();
            tryVerify(() => dialog.opened);
            const field = findChild(dialog, "reasonField");
            compare(dialog.contentItem, field);
            field.forceActiveFocus();
            keyClick(Qt.Key_A);
            compare(field.text, "a");
            verify(field.height > 0);
            mouseClick(findChild(dialog, "confirmAction"));
            closed(dialog);
            compare(answers, [true]);
        }

        // Inside another popup: the dialog gets its width once that popup opens, and its text
        // wraps within it.
        function test_insideAnotherPopup() {
            const outer = createTemporaryObject(nestedComponent, root);
            outer.open();
            tryVerify(() => outer.opened);
            const dialog = outer.dialog;
            dialog.open();
            tryVerify(() => dialog.opened);
            compare(dialog.width, 440);
            compare(dialog.x, (root.width - 440) / 2);
            const text = findChild(dialog, "confirmText");
            verify(text.width > 300);
            tryVerify(() => text.lineCount <= 2);
            dialog.close();
            closed(dialog);
            outer.close();
            tryVerify(() => !outer.visible);
        }

        // In a window of no size the dialog keeps its least width, with text or with a field.
        function test_windowOfNoSize_data() {
            return [
                { tag: "text", component: dialogComponent },
                { tag: "input field", component: fieldDialogComponent },
            ];
        }

        function test_windowOfNoSize(data) {
            const window = createTemporaryObject(emptyWindowComponent, root,
                                                 { content: data.component });
            tryVerify(() => window.dialog !== null);
            const dialog = window.dialog;
            dialog.open();
            tryVerify(() => dialog.opened);
            compare(dialog.width, 280);
            verify(dialog.height > 0);
            dialog.close();
            closed(dialog);
        }
    }
}
