import QtQuick
import Korvane

// One Material icon, named by its ligature ("chevron_right", "warning"), drawn with the icon
// font. The font is set here in full, so no capitalisation or spacing of a surrounding style can
// break the ligature into letters. Decorative: hidden from accessibility services.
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
    font.capitalization: Font.MixedCase
    font.letterSpacing: 0
    font.wordSpacing: 0
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    color: Theme.secondaryText
    Accessible.ignored: true
}
