import QtQuick
import Korvane

// The link state in page headers: the mirror globe, then the own node's short name in the radio
// state's colour (the colour of the rail's state dot). With neither it takes no space. Both sit
// on the app bar and take the nearest tone of their colour that reads on it.
Row {
    id: root

    property AppRouter router
    readonly property LinkBadgeModel model: badgeModel

    LinkBadgeModel {
        id: badgeModel
    }

    objectName: "linkBadge"
    visible: !badgeModel.empty
    spacing: 8
    rightPadding: visible ? 8 : 0

    Icon {
        objectName: "linkGlobe"
        visible: badgeModel.showGlobe
        anchors.verticalCenter: parent.verticalCenter
        name: "public"
        size: 18
        color: Theme.legibleMark(badgeModel.globeColor, Theme.appBarColor)

        HoverHandler { id: globeHover }
        HoverTip {
            objectName: "linkGlobeTip"
            text: badgeModel.globeTooltip
            visible: globeHover.hovered
        }
        TapHandler {
            onTapped: if (root.router) root.router.go("/settings/mirror")
        }
    }

    Text {
        objectName: "linkLabel"
        visible: badgeModel.showLabel
        anchors.verticalCenter: parent.verticalCenter
        text: badgeModel.label
        textFormat: Text.PlainText
        font.family: Theme.labelMedium.family
        font.pixelSize: Theme.labelMedium.pixelSize > 0 ? Theme.labelMedium.pixelSize : 14
        font.weight: 600
        color: Theme.legibleText(badgeModel.labelColor, Theme.appBarColor)

        HoverHandler { id: labelHover }
        HoverTip {
            objectName: "linkLabelTip"
            text: badgeModel.labelTooltip
            visible: labelHover.hovered
        }
        TapHandler {
            onTapped: if (root.router) root.router.go("/connection")
        }
    }
}
