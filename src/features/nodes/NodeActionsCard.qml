import QtQuick
import QtQuick.Layouts
import Korvane

// The actions on another node: write, traceroute, NodeInfo and position exchange side by side
// (the requests only while the radio can reach the node, the exchange also only while the own
// node has a point), the way to the map, the contact's QR code, and the mute, favourite and
// ignore switches, which show the stored values. Each command ends in one toast.
SectionCard {
    id: root

    required property NodeDetailModel model
    property AppRouter router

    // "Поделиться QR контакта" was tapped.
    signal contactRequested()

    objectName: "nodeActionsCard"
    title: "Действия"

    RowLayout {
        objectName: "nodeActionRow"
        width: root.width
        spacing: 0

        NodeActionButton {
            objectName: "actionWrite"
            visible: root.model.canWrite
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            iconName: "chat"
            label: "Написать"
            onActivated: root.model.write(root.router)
        }
        NodeActionButton {
            objectName: "actionTraceroute"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            iconName: "route"
            label: "Трассировка маршрута"
            active: root.model.radioAvailable
            onActivated: root.model.traceroute()
        }
        NodeActionButton {
            objectName: "actionNodeInfo"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            iconName: "badge"
            label: "Обменяться NodeInfo"
            active: root.model.radioAvailable
            onActivated: root.model.exchangeNodeInfo()
        }
        NodeActionButton {
            objectName: "actionExchangePosition"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            iconName: "share_location"
            label: "Обменяться местоположением"
            active: root.model.canExchangePosition
            onActivated: root.model.exchangePosition()
        }
    }

    MeshTile {
        objectName: "actionGoToMap"
        visible: root.model.canGoToMap
        title: "Перейти к ноде"
        tappable: true
        leading: Icon {
            name: "map"
            color: Theme.colors.onSurfaceVariant
        }
        onTapped: root.model.goToMap(root.router)
    }

    MeshTile {
        objectName: "actionShareContact"
        visible: root.model.contactLink.length > 0
        title: "Поделиться QR контакта"
        tappable: true
        leading: Icon {
            name: "qr_code"
            color: Theme.colors.onSurfaceVariant
        }
        onTapped: root.contactRequested()
    }

    NodeSwitchRow {
        objectName: "switchMute"
        title: "Отключить уведомления"
        iconName: "notifications_off"
        on: root.model.muted
        onFlipped: checked => root.model.setMuted(checked)
    }

    NodeSwitchRow {
        objectName: "switchFavorite"
        title: "Избранное"
        iconName: "star"
        on: root.model.favorite
        active: root.model.radioAvailable
        onFlipped: checked => root.model.setFavorite(checked)
    }

    NodeSwitchRow {
        objectName: "switchIgnore"
        title: "Игнорировать"
        iconName: "block"
        on: root.model.ignored
        onFlipped: checked => root.model.setIgnored(checked)
    }
}
