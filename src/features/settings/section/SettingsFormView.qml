pragma ComponentBehavior: Bound

import QtQuick
import Korvane

// Renders one configuration form: a card per run of visible fields of the same group (titled with
// the group, or with `defaultGroupTitle` for fields without one), one control per field, and
// below each card the extra elements that `groupExtras` holds under the card's group. Hidden
// fields are not there at all. The cards and rows follow the form in place
// (SettingsFormViewModel), so the control being typed into keeps its focus, caret and text. A
// choice with a question asks "Вы уверены?" here and changes only on "Подтверждение". While
// `inputBlocked` the view takes no input, but the controls keep their look.
FocusScope {
    id: root

    property SettingsForm form
    property string defaultGroupTitle
    property bool inputBlocked: false
    // Group title to the SectionExtrasModel of the elements below that group's card.
    property var groupExtras: ({})
    readonly property SettingsFormViewModel viewModel: formModel
    readonly property bool saving: root.form ? root.form.saving : false

    // An extra element's row was tapped.
    signal extraActed(string action)

    objectName: "settingsFormView"
    width: parent ? parent.width : implicitWidth
    implicitHeight: cards.implicitHeight

    SettingsFormViewModel {
        id: formModel
        form: root.form
        defaultGroupTitle: root.defaultGroupTitle
    }

    // A control that had the keyboard gives it up while input is blocked.
    onInputBlockedChanged: {
        if (inputBlocked && root.activeFocus)
            blocker.forceActiveFocus();
    }

    Column {
        id: cards
        width: root.width
        spacing: 16

        Repeater {
            model: formModel.groups

            delegate: Column {
                id: card

                required property string groupKey
                required property string title
                required property string group
                required property FormFieldsModel fields
                readonly property SectionExtrasModel extras: root.groupExtras[group] ?? null

                objectName: "formGroup:" + group
                width: root.width
                spacing: 8

                SectionCard {
                    title: card.title

                    Repeater {
                        model: card.fields
                        delegate: FormFieldDelegate {
                            id: field
                            viewModel: formModel
                            inputBlocked: root.inputBlocked
                            saving: root.saving
                            onConfirmNeeded: (value, question) =>
                                             choiceConfirm.ask(field.fieldKey, value, question)
                        }
                    }
                }

                SectionExtras {
                    objectName: "groupExtras"
                    visible: card.extras !== null
                    model: card.extras
                    saving: root.saving
                    form: root.form
                    onActed: action => root.extraActed(action)
                }
            }
        }
    }

    // Eats presses while input is blocked; the wheel still scrolls the page.
    MouseArea {
        id: blocker
        objectName: "formInputBlocker"
        anchors.fill: cards
        visible: root.inputBlocked
        enabled: root.inputBlocked
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = false
    }

    ConfirmDialog {
        id: choiceConfirm

        property string key
        property var value

        // Asks `question` before the choice `key` takes `value`.
        function ask(key, value, question) {
            choiceConfirm.key = key;
            choiceConfirm.value = value;
            choiceConfirm.text = question;
            choiceConfirm.open();
        }

        objectName: "choiceConfirm"
        title: "Вы уверены?"
        actionText: "Подтверждение"
        onFinished: result => {
            if (result === true)
                formModel.setValue(choiceConfirm.key, choiceConfirm.value);
        }
    }
}
