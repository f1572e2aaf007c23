import QtQuick
import QtQuick.Controls
import Korvane

// The footer of a configuration form: the form's error and the last save's error in the error
// colour, and while the form has unsaved edits the "Сохранить" button (closed while the form
// cannot be saved, with a spinner while a save runs). The button asks "Вы уверены?" with the
// confirmation text (and the second note after an empty line, when given); only "Сохранить" in
// that dialog sends saveRequested, for the page to save.
Column {
    id: root

    property SettingsForm form
    property string confirmText
    property string secondNote

    signal saveRequested()

    readonly property bool dirty: root.form ? root.form.dirty : false
    readonly property bool saving: root.form ? root.form.saving : false

    objectName: "saveBar"
    width: parent ? parent.width : implicitWidth

    Text {
        objectName: "formError"
        visible: text.length > 0
        width: root.width
        padding: 8
        text: root.form ? root.form.formError : ""
        textFormat: Text.PlainText
        font: Theme.bodyMedium
        color: Theme.colors.error
        wrapMode: Text.Wrap
    }

    Text {
        objectName: "saveError"
        visible: text.length > 0
        width: root.width
        padding: 8
        text: root.form ? root.form.saveError : ""
        textFormat: Text.PlainText
        font: Theme.bodyMedium
        color: Theme.colors.error
        wrapMode: Text.Wrap
    }

    Item {
        visible: root.dirty
        width: root.width
        height: visible ? saveButton.implicitHeight + 32 : 0

        FilledButton {
            id: saveButton
            objectName: "saveButton"
            anchors.centerIn: parent
            enabled: root.form ? root.form.canSave : false
            text: "Сохранить"
            contentItem: Row {
                spacing: 8

                Item {
                    width: 16
                    height: 16
                    anchors.verticalCenter: parent.verticalCenter

                    BusyRing {
                        objectName: "saveSpinner"
                        anchors.fill: parent
                        padding: 0
                        visible: root.saving
                        running: root.saving
                    }
                    Icon {
                        objectName: "saveIcon"
                        anchors.fill: parent
                        visible: !root.saving
                        name: "save_alt"
                        size: 16
                        color: saveButton.enabled ? Theme.colors.onPrimary : Theme.hintText
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: saveButton.text
                    textFormat: Text.PlainText
                    font: saveButton.font
                    color: saveButton.enabled ? Theme.colors.onPrimary : Theme.hintText
                }
            }
            onClicked: confirm.open()
        }
    }

    ConfirmDialog {
        id: confirm
        objectName: "saveConfirm"
        title: "Вы уверены?"
        text: root.secondNote.length > 0 ? root.confirmText + "\n\n" + root.secondNote
                                         : root.confirmText
        actionText: "Сохранить"
        onFinished: result => {
            if (result === true)
                root.saveRequested();
        }
    }
}
