pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// The share page: a check box per active channel ("Включить"), the replace switch with its
// subtitle, and, while a channel is ticked, the link's QR code, the link as selectable text and
// "Копировать". ChannelSharePageModel decides what the link holds.
Page {
    id: root

    property AppRouter router
    property bool canGoBack: false
    readonly property ChannelSharePageModel model: shareModel

    objectName: "channelSharePage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    ChannelSharePageModel {
        id: shareModel
    }

    header: PageAppBar {
        title: "Поделиться QR-кодом"
        showBack: root.canGoBack
        router: root.router
    }

    PageContent {
        id: body
        anchors.fill: parent

        SectionCard {
            objectName: "shareChannels"
            width: body.columnWidth
            title: "Включить"

            Repeater {
                model: shareModel.channels
                delegate: MeshTile {
                    id: channelRow
                    required property int slot
                    required property string channelTitle
                    required property bool ticked
                    objectName: "shareChannel:" + slot
                    title: channelRow.channelTitle
                    tappable: true
                    onTapped: shareModel.toggle(channelRow.slot)
                    trailing: CheckBox {
                        objectName: "shareCheck:" + channelRow.slot
                        checked: channelRow.ticked
                        onClicked: shareModel.toggle(channelRow.slot)
                    }
                }
            }
        }

        SectionCard {
            width: body.columnWidth

            MeshTile {
                objectName: "shareReplaceRow"
                title: "Заменить каналы"
                subtitle: shareModel.replaceSubtitle
                subtitleLines: 0
                trailing: Switch {
                    objectName: "shareReplace"
                    checked: shareModel.replace
                    onToggled: shareModel.replace = checked
                }
            }
        }

        QrCodeImage {
            objectName: "shareQrCode"
            visible: shareModel.link.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            text: shareModel.link
        }

        TextEdit {
            objectName: "shareLink"
            visible: shareModel.link.length > 0
            width: body.columnWidth
            text: shareModel.link
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            horizontalAlignment: TextEdit.AlignHCenter
            font: Theme.bodySmall
            color: Theme.colors.onSurface
        }

        TonalButton {
            objectName: "shareCopy"
            visible: shareModel.link.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            iconName: "content_copy"
            text: "Копировать"
            onClicked: shareModel.copy()
        }
    }
}
