import QtQuick
import Korvane

// One extra view element of a section page, drawn by its kind: "warning" (a warning line),
// "emptyState" (an icon and a centred text), "phoneTimeZone" (a card with the row that puts the
// computer's time zone into the form; closed while the form is saving), "fixedPositionTile" (the
// fixed position card). Any other kind is a slot that the screen providing it fills in; until
// then it takes no room.
Column {
    id: root

    required property string extraId
    required property string kind
    required property string text
    required property string icon
    required property var details
    property bool saving: false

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
}
