import QtQuick
import Korvane

// The control of a whole or real number field: a row with the label and the help, and at its end a
// numeric input with the unit, 120 pixels wide (140 for a real number). What is typed goes to the
// view model, which takes the number it reads as, clamped; the input then keeps its text while it
// means the form's value and shows the value otherwise.
MeshTile {
    id: root

    property string fieldKey
    property string label
    property string help
    property string valueText
    property string unit
    property bool decimal: false
    property SettingsFormViewModel viewModel
    property bool inputBlocked: false

    // Shows the form's number, unless the input's text already means it; after every change of
    // the form, so a typed text the form ignored stays until then.
    function sync() {
        input.show(root.viewModel ? root.viewModel.inputText(root.fieldKey, input.text)
                                  : root.valueText);
    }

    onValueTextChanged: sync()

    title: label
    subtitle: help
    subtitleLines: 0
    trailing: FormTextInput {
        id: input
        objectName: "numberInput"
        width: root.decimal ? 140 : 120
        numeric: true
        decimal: root.decimal
        unit: root.unit
        readOnly: root.inputBlocked
        onEdited: text => {
            if (root.viewModel)
                root.viewModel.enter(root.fieldKey, text);
        }
    }

    Connections {
        target: root.viewModel
        function onRevised() {
            root.sync();
        }
    }
}
