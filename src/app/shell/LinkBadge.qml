import QtQuick
import QtQuick.Controls
import Korvane

// The link state in page headers: the mirror globe, then the own node's short name in the radio
// link's colour. With neither it takes no space.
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
        color: badgeModel.globeColor

        HoverHandler { id: globeHover }
        ToolTip.visible: globeHover.hovered
        ToolTip.text: badgeModel.globeTooltip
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
        color: badgeModel.labelColor

        HoverHandler { id: labelHover }
        ToolTip.visible: labelHover.hovered
        ToolTip.text: badgeModel.labelTooltip
        TapHandler {
            onTapped: if (root.router) root.router.go("/connection")
        }
    }
}
