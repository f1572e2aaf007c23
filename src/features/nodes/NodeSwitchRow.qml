import QtQuick
import QtQuick.Controls
import Korvane

// A switch row of a node card: an icon, the title and the switch, which shows `on` (the stored
// value) and reports a flip through `flipped` without moving until the stored value does.
MeshTile {
    id: root

    property string iconName
    property bool on: false
    property bool active: true

    signal flipped(bool checked)

    leading: Icon {
        name: root.iconName
        color: Theme.colors.onSurfaceVariant
        opacity: root.active ? 1 : 0.38
    }
    trailing: Switch {
        objectName: "switchControl"
        checked: root.on
        enabled: root.active
        Accessible.name: root.title
        onToggled: {
            const wanted = checked;
            // The switch shows the stored value again, not its own flip.
            checked = Qt.binding(() => root.on);
            root.flipped(wanted);
        }
    }
}
