pragma ComponentBehavior: Bound

import QtQuick
import Korvane

// Renders one configuration form: a card per run of visible fields of the same group (titled with
// the group, or with `defaultGroupTitle` for fields without one), one control per field, and
// below each card whatever `groupFooter` makes for that card's group (a FormGroupFooter). Hidden
// fields are not there at all. The cards and rows follow the form in place (SettingsFormViewModel),
// so the control being typed into keeps its focus, caret and text. While `inputBlocked` the view
// takes no input, but the controls keep their look.
FocusScope {
    id: root

    property SettingsForm form
    property string defaultGroupTitle
    property bool inputBlocked: false
    // Made below every card, with its `group` set; none when null.
    property Component groupFooter: null
    readonly property SettingsFormViewModel viewModel: formModel
    readonly property bool saving: root.form ? root.form.saving : false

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
                required property var fields

                objectName: "formGroup:" + group
                width: root.width
                spacing: 8

                SectionCard {
                    title: card.title

                    Repeater {
                        model: card.fields
                        delegate: FormFieldDelegate {
                            viewModel: formModel
                            inputBlocked: root.inputBlocked
                            saving: root.saving
                        }
                    }
                }

                Loader {
                    width: card.width
                    active: root.groupFooter !== null
                    sourceComponent: root.groupFooter
                    onLoaded: {
                        const footer = item as FormGroupFooter;
                        if (footer)
                            footer.group = Qt.binding(() => card.group);
                    }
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
}
