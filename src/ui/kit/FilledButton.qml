import QtQuick
import QtQuick.Controls
import Korvane

// The main action of a card or a bar: a filled button whose label is the theme's on-primary
// colour, readable on the primary fill in every scheme (the style's own label stays white, which
// vanishes on the light primary of a dark scheme).
Button {
    id: control

    highlighted: true

    contentItem: Text {
        objectName: "filledButtonLabel"
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.enabled ? Theme.colors.onPrimary : Theme.hintText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
