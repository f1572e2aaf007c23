pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// The list a key backup action asks from: the prompt as its title and one row per backup offered.
// A row closes it with that row's index; any other close (Esc, a tap outside) picks none (-1).
// `picked` comes once per opening.
Dialog {
    id: root

    property string prompt
    property var options: []

    signal picked(int index)

    property int _index: -1

    objectName: "keyBackupPickDialog"
    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: parent ? Math.min(parent.width - 48, 480) : 480
    height: parent ? Math.min(implicitHeight, parent.height - 48) : implicitHeight
    padding: 0
    topPadding: 8
    bottomPadding: 16

    onAboutToShow: _index = -1
    onClosed: picked(_index)

    CloseOnBack {
        popup: root
    }

    background: Rectangle {
        color: Theme.colors.surfaceContainerHigh
        radius: 28
    }

    header: Text {
        objectName: "keyBackupPickPrompt"
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        bottomPadding: 8
        text: root.prompt
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.titleMedium
        color: Theme.colors.onSurface
    }

    // The one child is the content: the dialog takes its implicit size.
    ListView {
        objectName: "keyBackupPickList"
        width: root.availableWidth
        implicitWidth: root.availableWidth
        implicitHeight: contentHeight
        height: Math.min(contentHeight, root.availableHeight)
        clip: true
        model: root.options
        boundsBehavior: Flickable.StopAtBounds

        delegate: ItemDelegate {
            id: option

            required property int index
            required property string modelData

            objectName: "keyBackupOption"
            width: root.availableWidth
            leftPadding: 24
            rightPadding: 24
            contentItem: Text {
                text: option.modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.bodyLarge
                color: Theme.colors.onSurface
            }
            onClicked: {
                root._index = option.index;
                root.close();
            }
        }
    }
}
