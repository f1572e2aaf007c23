pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// A picture over the whole window, above every page: black behind it (lighter while it is
// dragged down), a transparent bar with the close button, the picture's actions, "Открыть в
// браузере" and the link badge. Zoom by pinch or wheel, pan while zoomed, drag down to close;
// Esc and the back keys close it too. Its rules are ImageViewerModel's; made for one picture and
// destroyed when closed.
Popup {
    id: root

    property string link
    property AppRouter router
    readonly property ImageViewerModel model: viewerModel

    objectName: "imageViewer"
    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    // The page's own black stands behind the picture; no shade of the style's under it.
    dim: false
    focus: true
    closePolicy: Popup.CloseOnEscape

    onClosed: destroy()

    ImageViewerModel {
        id: viewerModel
        link: root.link
        onCloseRequested: root.close()
    }

    CloseOnBack {
        popup: root
    }

    // Nothing of the window under the page can be seen while it shows.
    WindowCover {
        item: root.contentItem
        active: root.visible
    }

    background: Rectangle {
        objectName: "viewerBackground"
        color: "black"
        opacity: viewerModel.backgroundOpacity
    }

    Item {
        id: stage
        anchors.fill: parent
        clip: true

        Image {
            id: picture
            objectName: "viewerImage"
            anchors.fill: parent
            source: root.link.length > 0 ? ChatLinks.fullSource(root.link) : ""
            cache: false
            asynchronous: true
            fillMode: Image.PreserveAspectFit
            transform: [
                Scale {
                    origin.x: picture.width / 2
                    origin.y: picture.height / 2
                    xScale: viewerModel.scale
                    yScale: viewerModel.scale
                },
                Translate {
                    x: viewerModel.panX
                    y: viewerModel.panY + viewerModel.dragOffset
                }
            ]
        }

        ImageViewerDragArea {
            objectName: "viewerDragArea"
            anchors.fill: parent
            model: viewerModel
        }

        PinchHandler {
            id: pinch
            property real lastScale: 1
            target: null
            onActiveChanged: lastScale = 1
            onActiveScaleChanged: {
                viewerModel.zoomAt(activeScale / lastScale,
                                   centroid.position.x - stage.width / 2,
                                   centroid.position.y - stage.height / 2);
                lastScale = activeScale;
            }
        }

        Item {
            objectName: "viewerBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 56

            IconButton {
                objectName: "viewerClose"
                anchors.left: parent.left
                anchors.leftMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                iconName: "close"
                iconColor: "white"
                tip: "Закрыть"
                onClicked: root.close()
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter

                BusyRing {
                    objectName: "viewerBusy"
                    visible: viewerModel.hasActions && viewerModel.busy
                    running: visible
                    anchors.verticalCenter: parent.verticalCenter
                    width: 48
                    height: 48
                    padding: 14
                }
                IconButton {
                    objectName: "viewerReport"
                    visible: viewerModel.canReport
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "flag"
                    iconColor: "white"
                    tip: "Пожаловаться"
                    onClicked: reportDialog.open()
                }
                IconButton {
                    objectName: "viewerDelete"
                    visible: viewerModel.canDelete
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "delete"
                    iconColor: "white"
                    tip: "Удалить"
                    onClicked: deleteDialog.open()
                }
                IconButton {
                    objectName: "viewerOpenBrowser"
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "open_in_browser"
                    iconColor: "white"
                    tip: "Открыть в браузере"
                    onClicked: ChatLinks.openAddress(root.link)
                }
                LinkBadge {
                    anchors.verticalCenter: parent.verticalCenter
                    router: root.router
                }
            }
        }
    }

    ConfirmDialog {
        id: reportDialog
        objectName: "reportDialog"
        title: "Пожаловаться на картинку?"
        actionText: "Пожаловаться"
        onAboutToShow: (contentItem as InputField).text = ""
        contentItem: InputField {
            objectName: "reportReason"
            placeholderText: "Что не так (необязательно)"
            maximumLength: 200
        }
        onFinished: result => {
            if (result === true && root.opened)
                viewerModel.report((reportDialog.contentItem as InputField).text);
        }
    }

    ConfirmDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        title: "Удалить картинку?"
        text: "Ссылка в отправленных сообщениях перестанет открываться."
        actionText: "Удалить"
        destructive: true
        onFinished: result => {
            if (result === true && root.opened)
                viewerModel.remove();
        }
    }
}
