pragma ComponentBehavior: Bound

import QtQuick
import Korvane

// One field of a form card: the control of its kind (TextFieldRow, BoolFieldRow, NumberFieldRow
// for whole and real numbers, ChoiceTile, PinList), drawn at opacity 0.4 and closed to all input
// while the field is disabled. The row updates in place when the form changes, so a control keeps
// its focus and caret while the user types.
Item {
    id: root

    required property string fieldKey
    required property string kind
    required property string label
    required property string help
    required property string helpText
    required property bool fieldEnabled
    required property var value
    required property string valueText
    required property string error
    required property string unit
    required property bool obscure
    required property var options
    required property var choiceIndex
    required property var pinTypes
    required property var pins
    required property var pinCount
    required property var canAddPin

    property SettingsFormViewModel viewModel
    // The radio is not ready: the form takes no input (the controls keep their look).
    property bool inputBlocked: false
    // A save runs: switches, choices and pin lists are closed.
    property bool saving: false

    objectName: "field:" + fieldKey
    width: parent ? parent.width : implicitWidth
    implicitHeight: control.item ? control.item.implicitHeight : 0
    opacity: fieldEnabled ? 1 : 0.4
    enabled: fieldEnabled

    Loader {
        id: control
        width: parent.width
        sourceComponent: root.kind === "text" ? textRow
            : root.kind === "bool" ? boolRow
            : root.kind === "int" || root.kind === "double" ? numberRow
            : root.kind === "choice" ? choiceRow
            : root.kind === "pinList" ? pinRow
            : null
    }

    Component {
        id: textRow
        TextFieldRow {
            fieldKey: root.fieldKey
            label: root.label
            help: root.help
            valueText: root.valueText
            error: root.error
            obscure: root.obscure
            viewModel: root.viewModel
            inputBlocked: root.inputBlocked
        }
    }

    Component {
        id: boolRow
        BoolFieldRow {
            fieldKey: root.fieldKey
            label: root.label
            help: root.help
            checked: root.value === true
            viewModel: root.viewModel
            inputBlocked: root.inputBlocked
            saving: root.saving
        }
    }

    Component {
        id: numberRow
        NumberFieldRow {
            fieldKey: root.fieldKey
            label: root.label
            help: root.help
            valueText: root.valueText
            unit: root.unit
            decimal: root.kind === "double"
            viewModel: root.viewModel
            inputBlocked: root.inputBlocked
        }
    }

    Component {
        id: choiceRow
        ChoiceTile {
            fieldKey: root.fieldKey
            label: root.label
            helpText: root.helpText
            options: root.options
            currentChoice: root.choiceIndex ?? -1
            viewModel: root.viewModel
            inputBlocked: root.inputBlocked
            saving: root.saving
        }
    }

    Component {
        id: pinRow
        PinList {
            fieldKey: root.fieldKey
            label: root.label
            pins: root.pins ?? []
            pinTypes: root.pinTypes ?? []
            pinCount: root.pinCount ?? 0
            canAdd: root.canAddPin === true
            viewModel: root.viewModel
            inputBlocked: root.inputBlocked
            saving: root.saving
        }
    }
}
