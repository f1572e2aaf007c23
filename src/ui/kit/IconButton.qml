import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Korvane

// A button that shows one icon and no text. The icon is the kit's Icon, not the button's label,
// so the style's button capitalisation cannot turn the icon's ligature into its name. `tip` says
// what the button does: it is the tooltip and the accessible name.
ToolButton {
    id: control

    property string iconName
    property real iconSize: 24
    property color iconColor: Theme.colors.onSurfaceVariant
    property string tip
    // The menu or other popup the button opens, if any: the tip stays away while it is open, where
    // it would lie over its edge. Any popup of any style is a template popup.
    property T.Popup opens: null

    display: AbstractButton.IconOnly
    // The tip needs hover on every platform, also where the style leaves hover effects off.
    hoverEnabled: true
    Accessible.name: tip

    contentItem: Icon {
        objectName: "iconButtonGlyph"
        name: control.iconName
        size: control.iconSize
        color: control.iconColor
        opacity: control.enabled ? 1 : 0.38
    }

    HoverTip {
        objectName: "iconButtonTip"
        text: control.tip
        visible: control.hovered && control.tip.length > 0
                 && !(control.opens !== null && control.opens.visible)
    }
}
