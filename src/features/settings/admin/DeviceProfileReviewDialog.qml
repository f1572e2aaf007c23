pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvane

// The review of a profile import: a check box row per section of the plan with the labels of its
// items, the notes, and "Записать" while a section is ticked. Accepted means write the ticked
// sections; any other close is a cancel.
Dialog {
    id: root

    property DeviceProfileReviewModel review

    objectName: "profileReview"
    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: parent ? Math.min(parent.width - 48, 420 + leftPadding + rightPadding) : 468
    height: parent ? Math.min(parent.height - 48, implicitHeight) : implicitHeight
    padding: 24
    topPadding: 20
    title: "Импорт настроек"

    CloseOnBack {
        popup: root
    }

    background: Rectangle {
        color: Theme.colors.surfaceContainerHigh
        radius: 28
    }

    header: Text {
        objectName: "reviewTitle"
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        text: root.title
        textFormat: Text.PlainText
        font: Theme.titleLarge
        color: Theme.colors.onSurface
    }

    // No ids in here: the content of a popup is made at once, and ids would make it so anyway.
    contentItem: Flickable {
        implicitHeight: contentHeight
        contentWidth: width
        contentHeight: contentItem.childrenRect.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            width: parent.width
            spacing: 8

            Column {
                width: parent.width

                Repeater {
                    objectName: "reviewRows"
                    model: root.review

                    delegate: DeviceProfileReviewRow {
                        width: root.availableWidth
                        onTickRequested: (section, ticked) => root.review.setTicked(section, ticked)
                    }
                }
            }

            Text {
                objectName: "reviewSecurityNote"
                width: parent.width
                visible: root.review ? root.review.securityNoteShown : false
                text: root.review ? root.review.securityNote : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.bodySmall
                color: Theme.colors.error
            }
            Text {
                objectName: "reviewAfterCommitNote"
                width: parent.width
                visible: text.length > 0
                text: root.review ? root.review.afterCommitNote : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.bodySmall
                color: Theme.secondaryText
            }
            Text {
                objectName: "reviewSkippedNote"
                width: parent.width
                visible: text.length > 0
                text: root.review ? root.review.skippedNote : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.bodySmall
                color: Theme.secondaryText
            }
            Text {
                objectName: "reviewRestartNote"
                width: parent.width
                text: root.review ? root.review.restartNote : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.bodySmall
                color: Theme.secondaryText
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
            id: writeButton
            objectName: "reviewWrite"
            text: "Записать"
            enabled: root.review ? root.review.canWrite : false
            highlighted: true
            Material.background: enabled ? Theme.colors.primary : Theme.colors.surfaceContainerHighest
            contentItem: Text {
                text: writeButton.text
                textFormat: Text.PlainText
                font: writeButton.font
                color: writeButton.enabled ? Theme.colors.onPrimary : Theme.secondaryText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: root.accept()
        }
        Button {
            objectName: "reviewCancel"
            text: "Отмена"
            flat: true
            onClicked: root.reject()
        }
    }
}
