import QtQuick
import QtQuick.Controls
import Korvane

// The control of a switch field: a row with the label, the help below it and the switch at the
// end; a tap on the row flips it too. Closed while the form is saving.
MeshTile {
    id: root

    property string fieldKey
    property string label
    property string help
    property bool checked: false
    property SettingsFormViewModel viewModel
    property bool inputBlocked: false
    property bool saving: false

    title: label
    subtitle: help
    subtitleLines: 0
    tappable: !saving && !inputBlocked
    onTapped: {
        if (root.viewModel)
            root.viewModel.setValue(root.fieldKey, !root.checked);
    }
    trailing: Switch {
        objectName: "fieldSwitch"
        checked: root.checked
        enabled: !root.saving
        focusPolicy: root.inputBlocked ? Qt.NoFocus : Qt.StrongFocus
        Accessible.name: root.label
        onToggled: {
            // The form decides; the switch shows what it holds.
            if (root.viewModel)
                root.viewModel.setValue(root.fieldKey, checked);
            checked = Qt.binding(() => root.checked);
        }
    }
}
