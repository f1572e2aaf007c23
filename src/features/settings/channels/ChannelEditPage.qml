pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// The editor of one channel slot (the route hands over the index and whether the slot is new):
// only a spinner until the stored channels are known, then the app bar "Канал N", the channel
// form (no input while the radio is not ready; edits are kept), the reserved name warning, the
// key button while the key has a size of its own, and the save bar. An acknowledged save goes
// back to the list; otherwise the save bar tells why and the values stay.
Page {
    id: root

    property AppRouter router
    property int channelIndex: -1
    property bool isNew: false
    property bool canGoBack: false
    // The route page's key: an acknowledged save goes back only while this page is on screen.
    property int pageKey: 0
    readonly property ChannelEditPageModel model: pageModel

    objectName: "channelEditPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    ChannelEditPageModel {
        id: pageModel
        isNew: root.isNew
        channelIndex: root.channelIndex
        onSaveFinished: saved => {
            if (saved && root.router
                    && (root.pageKey === 0 || root.router.shownPageKey === root.pageKey))
                root.router.back();
        }
    }

    header: PageAppBar {
        visible: !pageModel.loading
        title: pageModel.title
        showBack: root.canGoBack
        router: root.router
    }

    BusyRing {
        objectName: "channelLoading"
        anchors.centerIn: parent
        visible: pageModel.loading
        running: visible
    }

    PageContent {
        id: body
        objectName: "channelScroller"
        anchors.fill: parent
        visible: !pageModel.loading

        SettingsFormView {
            width: body.columnWidth
            form: pageModel.form
            inputBlocked: pageModel.inputBlocked
        }

        Column {
            width: body.columnWidth
            spacing: 8

            WarningNote {
                id: reserved
                objectName: "reservedNote"
                width: body.columnWidth
                visible: pageModel.reservedNote.length > 0
                text: pageModel.reservedNote
            }

            Button {
                id: keyButton
                objectName: "generateKey"
                visible: pageModel.showsKeyButton
                enabled: pageModel.keyButtonEnabled
                text: "Generate channel key"
                flat: true
                onClicked: pageModel.generateKey()

                contentItem: Row {
                    spacing: 8

                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "autorenew"
                        size: 18
                        color: Theme.colors.primary
                        opacity: keyButton.enabled ? 1 : 0.38
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: keyButton.text
                        textFormat: Text.PlainText
                        font: keyButton.font
                        color: Theme.colors.primary
                        opacity: keyButton.enabled ? 1 : 0.38
                    }
                }

                background: Rectangle {
                    implicitHeight: 40
                    radius: 20
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.colors.outline
                    opacity: keyButton.enabled ? 1 : 0.38
                }
            }
        }

        SaveBar {
            width: body.columnWidth
            form: pageModel.form
            confirmText: pageModel.confirmText
            onSaveRequested: pageModel.save()
        }
    }
}
