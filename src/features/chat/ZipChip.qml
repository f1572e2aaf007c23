import QtQuick
import QtQuick.Controls
import Korvane

// The GlyphZip level as a stadium-shaped chip: filled with the level's colour at 18 %, bordered
// with it at 60 %, "ZIP" in that colour (a darker or lighter tone of it where the plain colour
// would not read on the chip), the level's tooltip on hover. A tap asks for the next level.
AbstractButton {
    id: control

    property color levelColor
    property string tip

    // What the label sits on: the chip's tint over the page.
    readonly property color surface: Qt.tint(Theme.pageBackground,
                                             Qt.rgba(levelColor.r, levelColor.g, levelColor.b, 0.18))

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    Accessible.name: tip

    contentItem: Text {
        objectName: "zipChipLabel"
        text: "ZIP"
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.bold: true
        color: Theme.legibleText(control.levelColor, control.surface)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        objectName: "zipChipBackground"
        radius: height / 2
        color: Qt.rgba(control.levelColor.r, control.levelColor.g, control.levelColor.b, 0.18)
        border.width: 1
        border.color: Qt.rgba(control.levelColor.r, control.levelColor.g, control.levelColor.b, 0.6)
    }

    HoverTip {
        objectName: "zipChipTip"
        text: control.tip
        visible: control.hovered
    }
}
