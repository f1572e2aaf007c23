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
    // Held by a property: the page's default property takes no list model.
    readonly property ChannelsPageModel model: ChannelsPageModel { }

    objectName: "channelsPage"
    background: Rectangle {
        color: Theme.pageBackground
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
                model: root.model

                delegate: MeshTile {
                    id: channelRow

                    required property int slot
                    required property string channelTitle
                    required property string channelSubtitle
                    required property bool locked
                    required property string location

                    objectName: "channelRow:" + slot
                    title: channelTitle
                    subtitle: channelSubtitle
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
                visible: root.model.addLocation.length > 0
                width: body.columnWidth
                title: "Добавить канал"
                tappable: true
                leading: Icon {
                    name: "add"
                }
                onTapped: root.open(root.model.addLocation)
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
                onTapped: root.open(root.model.shareLocation)
            }

            MeshTile {
                objectName: "channelsImport"
                width: body.columnWidth
                title: "Импортировать"
                tappable: true
                leading: Icon {
                    name: "download"
                }
                onTapped: root.open(root.model.importLocation)
            }
        }
    }
}
