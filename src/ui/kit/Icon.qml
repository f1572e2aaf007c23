import QtQuick
import Korvane

// One Material icon, named by its ligature ("chevron_right", "warning"), drawn with the icon
// font. Decorative: hidden from accessibility services.
Text {
    id: root

    property string name
    property real size: 24

    width: size
    height: size
    text: name
    textFormat: Text.PlainText
    font.family: Theme.iconFont
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    color: Theme.secondaryText
    Accessible.ignored: true
}
