pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// The radio's channels: one row per active slot (its index in a round badge, its title, primary
// or secondary, and a lock that is open without a real key), "Добавить канал" while a secondary
// slot is free, then the rows that share the channels as a QR code and import them.
Page {
    id: root

    property AppRouter router
    property bool canGoBack: false
    readonly property ChannelsPageModel model: pageModel

    objectName: "channelsPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    ChannelsPageModel {
        id: pageModel
    }

    header: PageAppBar {
        title: "Каналы"
        showBack: root.canGoBack
        router: root.router
    }

    function open(location) {
        if (root.router)
            root.router.push(location);
    }

    PageContent {
        id: body
        objectName: "channelsScroller"
        anchors.fill: parent

        SectionCard {
            objectName: "channelsCard"
            width: body.columnWidth

            Repeater {
                model: pageModel

                delegate: MeshTile {
                    id: channelRow

                    required property int slot
                    required property string title
                    required property string subtitle
                    required property bool locked
                    required property string location

                    objectName: "channelRow:" + slot
                    width: body.columnWidth
                    tappable: true
                    leading: NodeAvatar {
                        objectName: "channelAvatar"
                        num: channelRow.slot
                        shortName: String(channelRow.slot)
                    }
                    trailing: Icon {
                        objectName: "channelLock"
                        name: channelRow.locked ? "lock" : "lock_open"
                        size: 18
                    }
                    onTapped: root.open(channelRow.location)
                }
            }

            MeshTile {
                objectName: "channelAdd"
                visible: pageModel.addLocation.length > 0
                width: body.columnWidth
                title: "Добавить канал"
                tappable: true
                leading: Icon {
                    name: "add"
                }
                onTapped: root.open(pageModel.addLocation)
            }
        }

        SectionCard {
            objectName: "channelsShareCard"
            width: body.columnWidth

            MeshTile {
                objectName: "channelsShare"
                width: body.columnWidth
                title: "Поделиться QR-кодом"
                tappable: true
                leading: Icon {
                    name: "qr_code"
                }
                onTapped: root.open(pageModel.shareLocation)
            }

            MeshTile {
                objectName: "channelsImport"
                width: body.columnWidth
                title: "Импортировать"
                tappable: true
                leading: Icon {
                    name: "download"
                }
                onTapped: root.open(pageModel.importLocation)
            }
        }
    }
}
