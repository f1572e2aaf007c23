pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// The connection screen: the state of the radio link with its counters, the recent
// connections, the radios on the local network and a host field, a Bluetooth scan, the serial
// ports and the way to the journal. Everything it shows and does goes through its view model.
Page {
    id: page
    objectName: "connectionPage"

    // The router the app bar's link badge leads into; none in a page shown on its own.
    property AppRouter router: null
    // Whether the page is on screen: kept by a tab that is not shown, it follows nothing that
    // changes with the traffic.
    property bool shown: true
    readonly property ConnectionPageModel model: ConnectionPageModel {
        shown: page.shown
        onJournalRequested: location => page.journalRequested(location)
    }

    // The "Журнал" row; the page opens `location` itself when it has a router.
    signal journalRequested(string location)

    onJournalRequested: location => {
        if (page.router)
            page.router.push(location);
    }

    title: "Подключение"
    background: Rectangle {
        color: Theme.pageBackground
    }


    header: ToolBar {
        background: Rectangle {
            implicitHeight: 56
            color: Theme.appBarColor
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8

            Label {
                objectName: "pageTitle"
                Layout.fillWidth: true
                text: page.title
                font: Theme.titleLarge
                elide: Text.ElideRight
            }
            // The shell's link badge, the app bar's only action.
            LinkBadge {
                router: page.router
            }
        }
    }

    component CardText: Text {
        width: parent ? parent.width : implicitWidth
        leftPadding: 16
        rightPadding: 16
        topPadding: 8
        bottomPadding: 8
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.bodyMedium
    }

    component ErrorText: CardText {
        visible: text.length > 0
        color: Theme.colors.error
    }

    // A search row's leading view: the icon, or a small ring while the search runs.
    component SearchIndicator: Item {
        property string icon
        property bool running
        width: 24
        height: 24
        Icon {
            anchors.centerIn: parent
            visible: !parent.running
            name: parent.icon
        }
        BusyRing {
            anchors.centerIn: parent
            visible: parent.running
            running: parent.running
            width: 20
            height: 20
            padding: 0
        }
    }

    // One counter of the status card; tapping it shows what it counts.
    component Metric: Item {
        id: metric
        property string icon
        property string value
        property string description
        Layout.fillWidth: true
        implicitHeight: metricColumn.implicitHeight + 16

        Column {
            id: metricColumn
            anchors.centerIn: parent
            spacing: 2
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: metric.icon
                size: 20
            }
            Text {
                objectName: "metricValue"
                anchors.horizontalCenter: parent.horizontalCenter
                text: metric.value
                textFormat: Text.PlainText
                font: Theme.titleMedium
                color: Theme.colors.onSurface
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: metricTip.open()
        }
        HoverTip {
            id: metricTip
            objectName: "metricTip"
            text: metric.description
            delay: 0
            timeout: 2500
        }
    }

    // One tile of the statistics grid.
    component StatTile: Rectangle {
        id: tile
        property string icon
        property string value
        property string label
        height: 76
        radius: 12
        color: Theme.colors.surfaceContainerHigh

        Column {
            anchors.fill: parent
            anchors.margins: 8
            spacing: 2
            Icon {
                name: tile.icon
                size: 18
            }
            Text {
                objectName: "statValue"
                width: parent.width
                height: 24
                text: tile.value
                textFormat: Text.PlainText
                font: Theme.titleMedium
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                color: Theme.colors.onSurface
            }
            Text {
                width: parent.width
                text: tile.label
                textFormat: Text.PlainText
                font: Theme.labelSmall
                color: Theme.secondaryText
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    PageContent {
        id: flick
        objectName: "pageFlick"
        anchors.fill: parent
        spacing: 24

        // --- "Нода"
        SectionCard {
            objectName: "statusCard"
            title: "Нода"

            Item {
                width: parent.width
                height: Math.max(72, headRow.implicitHeight + 16)

                RowLayout {
                    id: headRow
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 16

                    Rectangle {
                        objectName: "stateDot"
                        width: 10
                        height: 10
                        radius: 5
                        color: Theme.legibleMark(page.model.stateColor, Theme.cardColor)
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            objectName: "statusTitle"
                            Layout.fillWidth: true
                            text: page.model.title
                            textFormat: Text.PlainText
                            font: Theme.bodyLarge
                            color: Theme.colors.onSurface
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Text {
                            objectName: "statusSubtitle"
                            Layout.fillWidth: true
                            visible: page.model.hasTarget
                            text: page.model.subtitle
                            textFormat: Text.PlainText
                            font: Theme.bodyMedium
                            color: Theme.secondaryText
                            elide: Text.ElideRight
                        }
                    }
                    FilledButton {
                        objectName: "connectButton"
                        visible: page.model.canConnect
                        text: "Подключить"
                        onClicked: page.model.reconnect()
                    }
                    Button {
                        objectName: "disconnectButton"
                        visible: page.model.canDisconnect
                        flat: true
                        text: "Отключить"
                        onClicked: page.model.disconnectRadio()
                    }
                }
            }

            Item {
                objectName: "metricsRow"
                visible: page.model.hasTarget
                width: parent.width
                height: metricsLayout.implicitHeight

                RowLayout {
                    id: metricsLayout
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 0
                    Metric {
                        objectName: "metricConnected"
                        icon: "timer"
                        value: page.model.connectedForText
                        description: "Соединение держится"
                    }
                    Metric {
                        objectName: "metricLastRx"
                        icon: "history"
                        value: page.model.lastRxText
                        description: "Последний пакет от ноды — столько назад"
                    }
                    Metric {
                        objectName: "metricPackets"
                        icon: "download"
                        value: page.model.packetsText
                        description: "Пакетов получено"
                    }
                    Metric {
                        objectName: "metricDisconnects"
                        icon: "link_off"
                        value: page.model.disconnectsText
                        description: "Разрывов соединения"
                    }
                }
            }

            Item {
                objectName: "statsGrid"
                visible: page.model.hasStats
                width: parent.width
                height: statsFlow.height + 16

                Grid {
                    id: statsFlow
                    readonly property real tileWidth: (width - 16) / 3
                    x: 8
                    y: 8
                    width: parent.width - 16
                    columns: 3
                    spacing: 8

                    StatTile {
                        width: statsFlow.tileWidth
                        icon: "hub"
                        value: page.model.nodeCountText
                        label: "Нод в эфире"
                    }
                    StatTile {
                        width: statsFlow.tileWidth
                        icon: "wifi_tethering"
                        value: page.model.onlineText
                        label: "Онлайн"
                    }
                    StatTile {
                        width: statsFlow.tileWidth
                        icon: "forum"
                        value: page.model.channelsText
                        label: "Каналов"
                    }
                    StatTile {
                        objectName: "batteryTile"
                        width: statsFlow.tileWidth
                        icon: page.model.onMains ? "power" : "battery_full"
                        value: page.model.batteryText
                        label: "Батарея"
                    }
                    StatTile {
                        width: statsFlow.tileWidth
                        icon: "cell_tower"
                        value: page.model.chUtilText
                        label: "ChUtil"
                    }
                    StatTile {
                        width: statsFlow.tileWidth
                        icon: "upload"
                        value: page.model.airUtilText
                        label: "AirUtil"
                    }
                }
            }

            MeshTile {
                objectName: "autoReconnectRow"
                visible: page.model.hasTarget
                title: "Переподключение"
                subtitle: "при обрыве связи"
                trailing: Switch {
                    objectName: "autoReconnectSwitch"
                    checked: page.model.autoReconnect
                    onToggled: {
                        page.model.setAutoReconnect(checked);
                        checked = Qt.binding(() => page.model.autoReconnect);
                    }
                }
            }
        }

        // --- "Недавние"
        SectionCard {
            objectName: "recentCard"
            title: "Недавние"

            MeshTile {
                objectName: "autoConnectRow"
                title: "Подключаться к последней ноде при запуске"
                trailing: Switch {
                    objectName: "autoConnectSwitch"
                    checked: page.model.autoConnect
                    onToggled: {
                        page.model.setAutoConnect(checked);
                        checked = Qt.binding(() => page.model.autoConnect);
                    }
                }
            }
            MeshTile {
                objectName: "recentEmpty"
                visible: page.model.recent.count === 0
                title: "Пока пусто"
                subtitle: "Здесь появятся ноды, к которым вы подключались"
            }
            Repeater {
                model: page.model.recent
                delegate: MeshTile {
                    id: recentRow
                    required property var model
                    objectName: "recentRow"
                    title: recentRow.model.title
                    subtitle: recentRow.model.subtitle
                    leading: Icon {
                        name: recentRow.model.icon
                    }
                    trailing: IconButton {
                        objectName: "forgetButton"
                        iconName: "close"
                        iconSize: 20
                        tip: "Забыть"
                        onClicked: page.model.forgetRecent(recentRow.model.key)
                    }
                    tappable: true
                    onTapped: page.model.connectRecent(recentRow.model.key)
                }
            }
        }

        // --- "Wi-Fi (TCP)"
        SectionCard {
            objectName: "tcpCard"
            title: "Wi-Fi (TCP)"

            MeshTile {
                objectName: "netRowHead"
                title: page.model.discovering ? "Идёт поиск в сети…" : "Найти ноды в локальной сети"
                leading: SearchIndicator {
                    icon: "wifi_find"
                    running: page.model.discovering
                }
                trailing: Button {
                    objectName: "netToggle"
                    flat: true
                    text: page.model.discovering ? "Стоп" : "Искать"
                    onClicked: page.model.toggleNet()
                }
            }
            ErrorText {
                objectName: "netError"
                text: page.model.netError
            }
            Repeater {
                model: page.model.netNodes
                delegate: MeshTile {
                    id: netRow
                    required property var model
                    objectName: "netRow"
                    title: netRow.model.title
                    subtitle: netRow.model.subtitle
                    leading: Icon {
                        name: netRow.model.icon
                    }
                    tappable: true
                    onTapped: page.model.connectNetNode(netRow.model.key)
                }
            }
            Item {
                width: parent.width
                height: hostRow.implicitHeight + 24

                RowLayout {
                    id: hostRow
                    anchors.fill: parent
                    anchors.margins: 12
                    anchors.leftMargin: 16
                    spacing: 12

                    InputField {
                        id: hostField
                        objectName: "hostField"
                        Layout.fillWidth: true
                        placeholderText: "IP или хост ноды, например 192.168.1.50"
                        Accessible.name: "IP или хост ноды"
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhUrlCharactersOnly
                        onAccepted: page.model.connectTcp(text)
                    }
                    FilledButton {
                        objectName: "hostConnectButton"
                        text: "Подключить"
                        onClicked: page.model.connectTcp(hostField.text)
                    }
                }
            }
        }

        // --- "Bluetooth"
        SectionCard {
            objectName: "bleCard"
            title: "Bluetooth"

            MeshTile {
                objectName: "scanRowHead"
                title: page.model.scanning ? "Идёт поиск нод…" : "Найти ноды поблизости"
                leading: SearchIndicator {
                    icon: "bluetooth_searching"
                    running: page.model.scanning
                }
                trailing: Button {
                    objectName: "scanToggle"
                    flat: true
                    text: page.model.scanning ? "Стоп" : "Искать"
                    onClicked: page.model.toggleScan()
                }
            }
            ErrorText {
                objectName: "scanError"
                text: page.model.scanError
            }
            Repeater {
                model: page.model.bleDevices
                delegate: MeshTile {
                    id: bleRow
                    required property var model
                    objectName: "bleRow"
                    title: bleRow.model.title
                    subtitle: bleRow.model.subtitle
                    leading: Icon {
                        name: bleRow.model.icon
                    }
                    tappable: true
                    onTapped: page.model.connectBleDevice(bleRow.model.key)
                }
            }
        }

        // --- "USB (Serial)"
        SectionCard {
            objectName: "serialCard"
            title: "USB (Serial)"

            MeshTile {
                objectName: "serialRowHead"
                title: page.model.serialHeadText
                subtitle: "Подключите ноду кабелем USB"
                leading: Icon {
                    name: "usb"
                }
                trailing: Button {
                    objectName: "serialRefresh"
                    flat: true
                    text: "Обновить"
                    onClicked: page.model.refreshSerial()
                }
            }
            ErrorText {
                objectName: "serialError"
                text: page.model.serialError
            }
            Repeater {
                model: page.model.serialPorts
                delegate: MeshTile {
                    id: serialRow
                    required property var model
                    objectName: "serialRow"
                    title: serialRow.model.title
                    subtitle: serialRow.model.subtitle
                    leading: Icon {
                        name: serialRow.model.icon
                    }
                    tappable: true
                    onTapped: page.model.connectSerialPort(serialRow.model.key)
                }
            }
        }

        // --- the journal
        SectionCard {
            objectName: "journalCard"

            MeshTile {
                objectName: "journalRow"
                title: "Журнал"
                subtitle: "События соединения, пакеты и лог ноды"
                leading: Icon {
                    name: "receipt_long"
                }
                tappable: true
                onTapped: page.model.openJournal()
            }
        }
    }
}
