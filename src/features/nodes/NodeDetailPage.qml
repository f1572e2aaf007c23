pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// One node's page, at "/node/<num>" (with the back button) and beside the node list in a wide
// window (without): the header, the key warning, the actions, the board, the details, the
// traceroutes, the position, the telemetry, the private note and the delete button, all from
// NodeDetailModel, which follows the database live. A node that goes away (deleted) turns the
// body into "Нода не найдена"; the page stays.
Page {
    id: root

    property AppRouter router
    property double nodeNum: -1
    // The route's own page shows the back button; the node list's detail pane does not.
    property bool ownPage: false
    // Whether the page is on screen: under another page, or in a tab that is not shown, it
    // follows nothing that changes with the traffic.
    property bool shown: true
    readonly property NodeDetailModel model: detailModel

    objectName: "nodeDetailPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    NodeDetailModel {
        id: detailModel
        nodeNum: root.nodeNum
        shown: root.shown
    }

    ContactQrDialog {
        id: qrDialog
        model: detailModel
    }

    NodeNoteDialog {
        id: noteDialog
        model: detailModel
    }

    header: PageAppBar {
        objectName: "nodeDetailBar"
        title: detailModel.title
        showBack: root.ownPage
        router: root.router
    }

    BusyRing {
        objectName: "nodeDetailLoading"
        anchors.centerIn: parent
        visible: detailModel.loading
        running: visible
    }

    EmptyState {
        objectName: "nodeDetailError"
        anchors.fill: parent
        visible: detailModel.errorText.length > 0 && !detailModel.found
        icon: "error"
        text: detailModel.errorText
    }

    EmptyState {
        objectName: "nodeNotFound"
        anchors.fill: parent
        visible: !detailModel.loading && !detailModel.found && detailModel.errorText.length === 0
        icon: "help"
        text: "Нода не найдена"
    }

    PageContent {
        id: body
        objectName: "nodeDetailBody"
        anchors.fill: parent
        visible: detailModel.found
        spacing: 8

        Row {
            objectName: "nodeHeader"
            width: body.columnWidth
            spacing: 16

            NodeAvatar {
                anchors.verticalCenter: parent.verticalCenter
                num: root.nodeNum
                shortName: detailModel.shortName
                size: 64
            }

            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 64 - 16 - (star.visible ? star.width + 16 : 0)
                spacing: 2

                Text {
                    objectName: "headerName"
                    width: parent.width
                    text: detailModel.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Theme.titleLarge
                    color: Theme.colors.onSurface
                }
                TextEdit {
                    objectName: "headerId"
                    width: parent.width
                    text: detailModel.idLine
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font: Theme.bodyMedium
                    color: Theme.colors.onSurface
                    selectionColor: Theme.colors.primary
                    selectedTextColor: Theme.colors.onPrimary
                }
                Text {
                    objectName: "headerFacts"
                    visible: text.length > 0
                    width: parent.width
                    text: detailModel.factsLine
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.bodySmall
                    color: Theme.secondaryText
                }
            }

            Icon {
                id: star
                objectName: "headerStar"
                anchors.verticalCenter: parent.verticalCenter
                visible: detailModel.favorite
                name: "star"
                color: "#FFC107"
            }
        }

        Row {
            objectName: "keyMismatch"
            visible: detailModel.keyMismatch
            width: body.columnWidth
            topPadding: 8
            spacing: 12

            Icon {
                name: "key_off"
                color: Theme.colors.error
            }

            Column {
                width: parent.width - 24 - 12
                spacing: 4

                Text {
                    width: parent.width
                    text: "Несоответствие открытого ключа"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.titleMedium
                    color: Theme.colors.error
                }
                Text {
                    width: parent.width
                    text: "Проверьте, с кем вы общаетесь, сравнив открытые ключи при личной встрече или по телефону. Самый последний открытый ключ для этой ноды не совпадает с ранее записанным ключом. Вы можете удалить ноду и позволить ей снова обменяться ключами, если смена ключа произошла из-за сброса настроек или другого преднамеренного действия, но это также может указывать на более серьезную проблему безопасности."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.bodySmall
                    color: Theme.colors.onSurface
                }
            }
        }

        OwnNodeActionsCard {
            width: body.columnWidth
            visible: detailModel.own && detailModel.ownCardShown
            model: detailModel
            onContactRequested: qrDialog.showContactQr()
        }

        NodeActionsCard {
            width: body.columnWidth
            visible: !detailModel.own
            model: detailModel
            router: root.router
            onContactRequested: qrDialog.showContactQr()
        }

        SectionCard {
            objectName: "boardCard"
            width: body.columnWidth
            visible: detailModel.hasBoard
            title: detailModel.boardTitle

            Item {
                width: parent ? parent.width : 0
                height: boardRow.height + 16

                Row {
                    id: boardRow
                    x: 16
                    y: 8
                    width: parent.width - 32
                    spacing: 16

                    Item {
                        objectName: "boardPictures"
                        width: detailModel.boardImages.length === 0 ? 112
                               : pictures.width
                        height: 64

                        Icon {
                            objectName: "boardIcon"
                            anchors.centerIn: parent
                            visible: detailModel.boardImages.length === 0
                            name: "developer_board"
                            size: 56
                            color: Theme.colors.onSurface
                            opacity: 0.38
                        }

                        Row {
                            id: pictures
                            spacing: 8

                            Repeater {
                                model: detailModel.boardImages

                                delegate: Image {
                                    required property string modelData
                                    width: detailModel.boardImages.length === 1 ? 112 : 64
                                    height: 64
                                    fillMode: Image.PreserveAspectFit
                                    source: "qrc:/" + modelData
                                    asynchronous: true
                                }
                            }
                        }
                    }

                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: boardRow.width - 112 - 16
                        spacing: 4

                        Text {
                            objectName: "boardName"
                            width: parent.width
                            text: detailModel.boardName
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: Theme.titleMedium
                            color: Theme.colors.onSurface
                        }
                        Text {
                            width: parent.width
                            text: detailModel.boardDescription
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: Theme.bodySmall
                            color: Theme.secondaryText
                        }
                    }
                }
            }
        }

        SectionCard {
            objectName: "detailsCard"
            width: body.columnWidth
            title: "Сведения"

            Item {
                width: parent ? parent.width : 0
                height: grid.height + 24

                InfoGrid {
                    id: grid
                    objectName: "detailsGrid"
                    x: 16
                    y: 12
                    width: parent.width - 32
                    items: detailModel.details
                }
            }

            MeshTile {
                objectName: "publicKeyTile"
                visible: detailModel.publicKeyText.length > 0
                title: "Публичный ключ"
                subtitle: detailModel.publicKeyText
                subtitleLines: 2
                trailing: IconButton {
                    objectName: "copyKey"
                    iconName: "content_copy"
                    tip: "Скопировать"
                    onClicked: detailModel.copyPublicKey()
                }
            }
        }

        TracerouteCard {
            width: body.columnWidth
            router: root.router
            nodeNum: root.nodeNum
        }

        NodePositionCard {
            width: body.columnWidth
            visible: detailModel.hasPosition
            model: detailModel
        }

        TelemetrySection {
            width: body.columnWidth
            router: root.router
            nodeNum: root.nodeNum
            shown: root.shown
        }

        SectionCard {
            objectName: "noteCard"
            width: body.columnWidth
            title: "Заметка"

            MeshTile {
                objectName: "noteTile"
                title: detailModel.note.length > 0 ? detailModel.note : "Добавить заметку"
                subtitle: detailModel.note.length > 0 ? "" : "Видна только вам"
                tappable: true
                trailing: Icon {
                    name: "edit"
                    color: Theme.colors.onSurfaceVariant
                }
                onTapped: noteDialog.edit()
            }
        }

        DeleteNodeButton {
            width: body.columnWidth
            model: detailModel
        }
    }
}
