import QtQuick
import Korvane

// The control of a text field: the input (labelled, its validation error below it, masked with
// "•" for an obscured field) and the help text in small type after a 4-pixel gap.
Column {
    id: root

    property string fieldKey
    property string label
    property string help
    property string valueText
    property string error
    property bool obscure: false
    property SettingsFormViewModel viewModel
    property bool inputBlocked: false

    // Shows the form's text, unless the input shows it already; after every change of the form.
    function sync() {
        input.show(root.viewModel ? root.viewModel.inputText(root.fieldKey, input.text)
                                  : root.valueText);
    }

    onValueTextChanged: sync()

    width: parent ? parent.width : implicitWidth
    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 12
    spacing: 4

    FormTextInput {
        id: input
        objectName: "textInput"
        width: root.width - root.leftPadding - root.rightPadding
        label: root.label
        errorText: root.error
        obscure: root.obscure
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

    Text {
        objectName: "fieldHelp"
        visible: root.help.length > 0
        width: root.width - root.leftPadding - root.rightPadding
        text: root.help
        textFormat: Text.PlainText
        font: Theme.bodySmall
        color: Theme.colors.onSurfaceVariant
        wrapMode: Text.Wrap
    }
}
