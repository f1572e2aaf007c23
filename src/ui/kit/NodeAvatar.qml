import QtQuick
import Korvane

// A node's round badge: a circle in the node's colour with its short name, trimmed, or "?" when
// it has none, in bold black or white, whichever reads better on that colour. Decorative: hidden
// from accessibility services.
Rectangle {
    id: root

    // The node number (0..4294967295).
    property double num: 0
    // The short name; may be empty, null or undefined.
    property var shortName
    // Diameter in logical pixels; callers use 36, 40 or 64.
    property real size: 40

    readonly property string label: {
        const trimmed = root.shortName === undefined || root.shortName === null
                ? "" : String(root.shortName).trim();
        return trimmed.length > 0 ? trimmed : "?";
    }

    width: size
    height: size
    radius: size / 2
    color: Theme.nodeColor(num)
    Accessible.ignored: true

    Text {
        objectName: "avatarText"
        anchors.fill: parent
        anchors.margins: root.size * 0.12
        text: root.label
        textFormat: Text.PlainText
        color: Theme.textColorOn(root.color)
        font.weight: Font.Bold
        font.pixelSize: Math.max(1, Math.round(root.size * 0.32))
        fontSizeMode: Text.Fit
        minimumPixelSize: 1
        maximumLineCount: 1
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
