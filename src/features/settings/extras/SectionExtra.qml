import QtQuick
import Korvane

// One extra view element of a section page, drawn by its kind: "warning" (a warning line),
// "emptyState" (an icon and a centred text), "note" (a plain text), "phoneTimeZone" (a card with
// the row that puts the computer's time zone into the form; closed while the form is saving),
// "colorSample" (a card titled with the text, holding a box of the colour `details.color`), and
// the cards of their own: "fixedPositionTile", "nodeTextTile" (the text `details.nodeText`) and
// "mqttProxyCard" (told `details.wanted`), and the security section's "securityKeyTiles" and
// "keyBackupCard" (given the section's form). Any other kind is a slot that the screen providing it
// fills in; until then it takes no room.
Column {
    id: root

    required property string extraId
    required property string kind
    required property string text
    required property string icon
    required property var details
    property bool saving: false
    property SettingsForm form

    // The element's row was tapped: the page runs `action`.
    signal acted(string action)

    objectName: "extra:" + extraId
    width: parent ? parent.width : implicitWidth

    WarningNote {
        visible: root.kind === "warning"
        width: root.width
        text: root.text
    }

    EmptyState {
        visible: root.kind === "emptyState"
        width: root.width
        height: visible ? implicitHeight : 0
        icon: root.icon
        text: root.text
    }

    Text {
        objectName: "noteText"
        visible: root.kind === "note"
        width: root.width
        padding: 16
        text: root.text
        textFormat: Text.PlainText
        font: Theme.bodyMedium
        color: Theme.secondaryText
        wrapMode: Text.Wrap
    }

    SectionCard {
        objectName: "colorSampleCard"
        visible: root.kind === "colorSample"
        width: root.width
        title: root.text

        Item {
            width: parent ? parent.width : 0
            height: 40 + 2 * 16

            Rectangle {
                objectName: "colorSampleBox"
                anchors.fill: parent
                anchors.margins: 16
                radius: 8
                color: root.details.color ?? "transparent"
                border.width: 1
                border.color: Theme.colors.outline
            }
        }
    }

    SectionCard {
        visible: root.kind === "phoneTimeZone"
        width: root.width

        MeshTile {
            objectName: "phoneTimeZoneRow"
            title: root.text
            subtitle: root.details.subtitle ?? ""
            subtitleLines: 0
            leading: Icon {
                name: root.icon
            }
            tappable: !root.saving
            onTapped: root.acted(root.details.action ?? "")
        }
    }

    Loader {
        objectName: "fixedPositionSlot"
        active: root.kind === "fixedPositionTile"
        visible: active
        width: root.width
        sourceComponent: FixedPositionTile { }
    }

    // A loaded component sees nothing of this file: the cards get what they show once made.
    Loader {
        id: nodeTextSlot
        objectName: "nodeTextSlot"
        active: root.kind === "nodeTextTile"
        visible: active
        width: root.width
        sourceComponent: NodeTextTile { }
        onLoaded: (nodeTextSlot.item as NodeTextTile).textKey
                  = Qt.binding(() => root.details.nodeText ?? "")
    }

    Loader {
        id: mqttProxySlot
        objectName: "mqttProxySlot"
        active: root.kind === "mqttProxyCard"
        visible: active
        width: root.width
        sourceComponent: MqttProxyCard { }
        onLoaded: (mqttProxySlot.item as MqttProxyCard).wanted
                  = Qt.binding(() => root.details.wanted ?? false)
    }

    Loader {
        id: securityKeySlot
        objectName: "securityKeySlot"
        active: root.kind === "securityKeyTiles"
        visible: active
        width: root.width
        sourceComponent: SecurityKeyTiles { }
        onLoaded: (securityKeySlot.item as SecurityKeyTiles).form = Qt.binding(() => root.form)
    }

    Loader {
        id: keyBackupSlot
        objectName: "keyBackupSlot"
        active: root.kind === "keyBackupCard"
        visible: active
        width: root.width
        sourceComponent: KeyBackupCard { }
        onLoaded: (keyBackupSlot.item as KeyBackupCard).form = Qt.binding(() => root.form)
    }
}
