pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// The identifiers of the connected radio, for support requests: every row's label and, under it,
// its value as selectable monospace text; "Подключитесь к ноде" until the radio has said who it
// is. It follows the radio while open. "Копировать" puts the rows on the clipboard.
Dialog {
    id: root

    readonly property HardwareIdsDialogModel model: idsModel

    objectName: "hardwareIdsDialog"
    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: parent ? Math.min(parent.width - 48, 480) : 480
    height: parent ? Math.min(implicitHeight, parent.height - 48) : implicitHeight
    padding: 24
    topPadding: 16

    HardwareIdsDialogModel {
        id: idsModel
    }

    CloseOnBack {
        popup: root
    }

    background: Rectangle {
        color: Theme.colors.surfaceContainerHigh
        radius: 28
    }

    header: Text {
        objectName: "hardwareIdsTitle"
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        text: "Аппаратные id ноды"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.titleLarge
        color: Theme.colors.onSurface
    }

    // The popup's one item: it takes the content area, and its height decides the dialog's.
    Flickable {
        anchors.fill: parent
        implicitWidth: 360
        implicitHeight: idsModel.available ? rowsColumn.height : notConnected.implicitHeight
        contentWidth: width
        contentHeight: idsModel.available ? rowsColumn.height : notConnected.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        Text {
            id: notConnected
            objectName: "hardwareIdsEmpty"
            visible: !idsModel.available
            width: parent.width
            text: "Подключитесь к ноде"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.bodyMedium
            color: Theme.secondaryText
        }

        Column {
            id: rowsColumn
            visible: idsModel.available
            width: parent.width

            Repeater {
                model: idsModel.rows

                delegate: Column {
                    id: block

                    required property var modelData
                    required property int index

                    objectName: "hardwareIdsRow:" + block.index
                    width: rowsColumn.width
                    bottomPadding: 8

                    Text {
                        width: block.width
                        text: block.modelData.label
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.labelSmall
                        color: Theme.secondaryText
                    }

                    TextEdit {
                        objectName: "hardwareIdsValue"
                        width: block.width
                        text: block.modelData.value
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        font.family: "monospace"
                        font.pixelSize: Theme.bodyMedium.pixelSize
                        color: Theme.colors.onSurface
                        selectionColor: Theme.colors.primary
                        selectedTextColor: Theme.colors.onPrimary
                    }
                }
            }
        }
    }

    footer: Flow {
        leftPadding: 24
        rightPadding: 24
        bottomPadding: 16
        spacing: 8
        layoutDirection: Qt.RightToLeft

        Button {
            objectName: "hardwareIdsClose"
            text: "Закрыть"
            flat: true
            onClicked: root.close()
        }
        Button {
            objectName: "hardwareIdsCopy"
            visible: idsModel.available
            text: "Копировать"
            flat: true
            onClicked: idsModel.copy()
        }
    }
}
