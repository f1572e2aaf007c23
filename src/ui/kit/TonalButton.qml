import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane

// A secondary action of a card: a button filled with the secondary container colour, an optional
// leading icon and the label in the matching on-colour, centred together.
Button {
    id: control

    property string iconName

    Material.background: Theme.colors.secondaryContainer
    Material.elevation: 0

    contentItem: RowLayout {
        spacing: 0

        Item {
            Layout.fillWidth: true
        }
        Icon {
            visible: control.iconName.length > 0
            name: control.iconName
            size: 18
            color: Theme.colors.onSecondaryContainer
            opacity: control.enabled ? 1 : 0.38
        }
        Text {
            objectName: "tonalButtonLabel"
            Layout.leftMargin: control.iconName.length > 0 ? 8 : 0
            Layout.maximumWidth: implicitWidth
            text: control.text
            textFormat: Text.PlainText
            font: control.font
            color: control.enabled ? Theme.colors.onSecondaryContainer : Theme.hintText
            elide: Text.ElideRight
        }
        Item {
            Layout.fillWidth: true
        }
    }
}
