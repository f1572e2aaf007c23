pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// The import page: "Сканировать QR-код общих каналов", the link field ("URL канала", one to four
// lines, with the paste button and the parse message), then, for a link, the mode selector, the
// explanation, the link's channels, the slot count or the plan's warning and "Сохранить" with its
// confirmation. ChannelImportPageModel decides everything shown.
Page {
    id: root

    property AppRouter router
    property bool canGoBack: false
    readonly property ChannelImportPageModel model: importModel

    objectName: "channelImportPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    ChannelImportPageModel {
        id: importModel
        router: root.router
        onConfirmRequested: (title, text) => {
            confirm.title = title;
            confirm.text = text;
            confirm.open();
        }
    }

    header: PageAppBar {
        title: "Импортировать"
        showBack: root.canGoBack
        router: root.router
    }

    PageContent {
        id: body
        anchors.fill: parent

        TonalButton {
            objectName: "importScan"
            width: body.columnWidth
            iconName: "qr_code_scanner"
            text: "Сканировать QR-код общих каналов"
            onClicked: importModel.scan()
        }

        Column {
            width: body.columnWidth
            spacing: 4

            Text {
                text: "URL канала"
                textFormat: Text.PlainText
                font: Theme.labelMedium
                color: Theme.secondaryText
            }

            RowLayout {
                width: parent.width
                spacing: 4

                ScrollView {
                    id: fieldScroll
                    // The field's width comes from the row, never from the length of its text.
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    contentWidth: availableWidth
                    // One to four lines.
                    Layout.preferredHeight: Math.min(linkField.implicitHeight,
                        linkField.topPadding + linkField.bottomPadding
                        + 4 * fontMetrics.lineSpacing + 2)
                    clip: true

                    TextArea {
                        id: linkField
                        objectName: "importField"
                        placeholderText: importModel.hint
                        placeholderTextColor: Theme.hintText
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.WrapAnywhere
                        selectByMouse: true
                        color: Theme.colors.onSurface
                        onTextChanged: if (text !== importModel.text) importModel.text = text
                        Component.onCompleted: text = importModel.text
                    }
                }

                IconButton {
                    objectName: "importPaste"
                    Layout.alignment: Qt.AlignTop
                    iconName: "content_paste"
                    iconColor: Theme.colors.onSurface
                    tip: "Вставить"
                    onClicked: importModel.paste()
                }
            }

            // Texts that come from the model (paste, scan) replace what the field shows.
            Connections {
                target: importModel
                function onTextChanged() {
                    if (linkField.text !== importModel.text)
                        linkField.text = importModel.text;
                }
            }

            FontMetrics {
                id: fontMetrics
                font: linkField.font
            }

            Text {
                objectName: "importError"
                visible: importModel.error.length > 0
                width: parent.width
                text: importModel.error
                textFormat: Text.PlainText
                font: Theme.bodySmall
                color: Theme.colors.error
                wrapMode: Text.Wrap
            }
        }

        Column {
            objectName: "importDetails"
            visible: importModel.hasLink
            width: body.columnWidth
            spacing: 8

            RowLayout {
                width: parent.width
                spacing: 0

                Button {
                    objectName: "importModeReplace"
                    Layout.fillWidth: true
                    text: "Заменить каналы"
                    // Shown as chosen by the model's mode; a click only asks for it.
                    checkable: false
                    checked: !importModel.addMode
                    enabled: !importModel.addOnly
                    onClicked: importModel.chooseAdd(false)
                }
                Button {
                    objectName: "importModeAdd"
                    Layout.fillWidth: true
                    text: "Добавить каналы"
                    checkable: false
                    checked: importModel.addMode
                    onClicked: importModel.chooseAdd(true)
                }
            }

            Text {
                objectName: "importExplanation"
                width: parent.width
                text: importModel.explanation
                textFormat: Text.PlainText
                font: Theme.bodyMedium
                color: Theme.colors.onSurface
                wrapMode: Text.Wrap
            }

            SectionCard {
                objectName: "importChannels"
                width: parent.width

                Repeater {
                    model: importModel.channels
                    delegate: MeshTile {
                        id: linkChannel
                        required property int position
                        required property string channelTitle
                        required property bool locked
                        objectName: "importChannel:" + position
                        title: linkChannel.channelTitle
                        trailing: Icon {
                            objectName: "importLock:" + linkChannel.position
                            name: linkChannel.locked ? "lock" : "lock_open"
                            size: 18
                        }
                    }
                }
            }

            Text {
                objectName: "importSlots"
                visible: importModel.slotsText.length > 0
                width: parent.width
                text: importModel.slotsText
                textFormat: Text.PlainText
                font: Theme.bodyMedium
                color: Theme.secondaryText
                wrapMode: Text.Wrap
            }

            WarningNote {
                objectName: "importWarning"
                visible: importModel.planError.length > 0
                width: parent.width
                text: importModel.planError
            }
        }

        FilledButton {
            id: saveButton
            objectName: "importSave"
            visible: importModel.hasLink
            anchors.horizontalCenter: parent.horizontalCenter
            text: importModel.importing ? "" : "Сохранить"
            enabled: importModel.canImport
            onClicked: importModel.requestImport()

            BusyRing {
                objectName: "importRing"
                anchors.centerIn: parent
                width: 18
                height: 18
                visible: importModel.importing
                running: visible
            }
        }
    }

    ConfirmDialog {
        id: confirm
        objectName: "importConfirm"
        actionText: "Подтверждение"
        onFinished: result => importModel.answerImport(result === true)
    }
}
