import QtQuick
import QtQuick.Controls
import Korvane

// The note editor of a node: a field of one to six lines holding the current note, "Отмена" and
// "Сохранить". Only "Сохранить" stores (trimmed, by the page's model); Esc, a tap outside and
// "Отмена" leave the note as it was. The field's text lives only while the dialog is open.
Dialog {
    id: root

    property NodeDetailModel model

    // Opens the editor on the current note.
    function edit() {
        field.text = model ? model.note : "";
        open();
    }

    objectName: "noteDialog"
    title: "Заметка"
    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: parent ? Math.min(parent.width - 48, 480) : 480
    padding: 24
    topPadding: 16

    onOpened: field.forceActiveFocus()
    onClosed: field.text = ""

    CloseOnBack {
        popup: root
    }

    background: Rectangle {
        color: Theme.colors.surfaceContainerHigh
        radius: 28
    }

    header: Text {
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        text: root.title
        textFormat: Text.PlainText
        font: Theme.titleLarge
        color: Theme.colors.onSurface
    }

    // The popup's one item: it takes the content area, and its height decides the dialog's.
    ScrollView {
        anchors.fill: parent
        implicitWidth: 360
        implicitHeight: Math.min(field.implicitHeight,
                                 6 * fontMetrics.lineSpacing + field.topPadding + field.bottomPadding)

        TextArea {
            id: field
            objectName: "noteField"
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font: Theme.bodyLarge
        }

        FontMetrics {
            id: fontMetrics
            font: Theme.bodyLarge
        }
    }

    footer: Flow {
        leftPadding: 24
        rightPadding: 24
        bottomPadding: 16
        spacing: 8
        layoutDirection: Qt.RightToLeft

        Button {
            objectName: "noteSave"
            text: "Сохранить"
            flat: true
            onClicked: {
                root.model.saveNote(field.text);
                root.close();
            }
        }
        Button {
            objectName: "noteCancel"
            text: "Отмена"
            flat: true
            onClicked: root.close()
        }
    }
}
