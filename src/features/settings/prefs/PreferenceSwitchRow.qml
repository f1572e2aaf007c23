import QtQuick
import QtQuick.Controls
import Korvane

// A preference with a switch: the title, the subtitle below it and the switch at the end; a tap
// on the row flips it too. The switch always shows `checked`, which follows the stored value;
// `switched` asks for the other value.
MeshTile {
    id: root

    property bool checked: false

    signal switched(bool on)

    subtitleLines: 0
    tappable: true
    onTapped: root.switched(!root.checked)
    trailing: Switch {
        objectName: root.objectName + ":switch"
        checked: root.checked
        Accessible.name: root.title
        onToggled: {
            root.switched(checked);
            checked = Qt.binding(() => root.checked);
        }
    }
}
