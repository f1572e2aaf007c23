import QtQuick
import QtQuick.Controls
import Korvane

// The encryption mark of a direct chat or message: a closed green lock ("Зашифровано") or an
// open orange one ("Не зашифровано", or the text a caller gives).
Icon {
    id: root

    property bool encrypted: false
    property string tooltip: encrypted ? "Зашифровано" : "Не зашифровано"

    name: encrypted ? "lock" : "lock_open"
    size: 18
    color: encrypted ? "#34a853" : "#f29900"

    HoverHandler {
        id: hover
    }
    ToolTip.visible: hover.hovered
    ToolTip.text: root.tooltip
}
