pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// One extra view element of a section page, drawn by its kind: "warning" (a warning line),
// "emptyState" (an icon and a centred text), "phoneTimeZone" (a card with the row that puts the
// computer's time zone into the form; closed while the form is saving). Any other kind is a slot
// that the screen providing it fills in; until then it takes no room.
Item {
    id: root

    required property string extraId
    required property string kind
    required property string text
    required property string icon
    required property var details
    property ConfigSectionPageModel pageModel

    readonly property bool saving: pageModel && pageModel.form ? pageModel.form.saving : false

    objectName: "extra:" + extraId
    width: parent ? parent.width : implicitWidth
    implicitHeight: element.item ? element.item.implicitHeight : 0

    Loader {
        id: element
        width: parent.width
        sourceComponent: root.kind === "warning" ? warning
            : root.kind === "emptyState" ? emptyState
            : root.kind === "phoneTimeZone" ? phoneTimeZone
            : null
    }

    Component {
        id: warning
        WarningNote {
            text: root.text
        }
    }

    Component {
        id: emptyState
        EmptyState {
            icon: root.icon
            text: root.text
        }
    }

    Component {
        id: phoneTimeZone
        SectionCard {
            MeshTile {
                objectName: "phoneTimeZoneRow"
                title: root.text
                subtitle: root.details.subtitle ?? ""
                subtitleLines: 0
                leading: Icon {
                    name: root.icon
                }
                tapAction: root.saving ? null : () => {
                    if (root.pageModel)
                        root.pageModel.act(root.details.action ?? "");
                }
            }
        }
    }
}
