import QtQuick
import QtQuick.Controls
import Korvane

// One picture of a message: 240 × 180, cropped to cover, decoded at a width of 720, with round
// corners; a ring while it loads and "Картинка недоступна" when it cannot be had. A tap opens the
// full-window viewer.
Item {
    id: root

    property string link
    // The colour around the thumbnail, which its corners are cut with.
    property color backdrop: Theme.colors.surface

    width: 240
    height: 180

    Rectangle {
        anchors.fill: parent
        visible: picture.status !== Image.Ready
        radius: 12
        color: Theme.colors.surfaceContainerHighest

        BusyRing {
            objectName: "thumbLoading"
            anchors.centerIn: parent
            width: 20
            height: 20
            padding: 0
            running: visible
            visible: picture.status === Image.Loading || picture.status === Image.Null
        }

        Column {
            objectName: "thumbFailed"
            anchors.centerIn: parent
            visible: picture.status === Image.Error
            spacing: 2

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Картинка недоступна"
                textFormat: Text.PlainText
                font: Theme.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "(удалена или истёк срок)"
                textFormat: Text.PlainText
                font: Theme.labelSmall
                color: Theme.colors.onSurfaceVariant
            }
        }
    }

    Item {
        anchors.fill: parent
        clip: true
        visible: picture.status === Image.Ready

        Image {
            id: picture
            objectName: "thumbImage"
            anchors.fill: parent
            source: root.link.length > 0 ? ChatLinks.thumbSource(root.link) : ""
            // Kept by the application's own cache, so that a deleted picture is fetched again.
            cache: false
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
        }
        // The corners: a thick frame in the backdrop's colour whose inner edge has radius 12.
        Rectangle {
            x: -12
            y: -12
            width: parent.width + 24
            height: parent.height + 24
            radius: 24
            color: "transparent"
            border.width: 12
            border.color: root.backdrop
        }
    }

    TapHandler {
        objectName: "thumbTap"
        onTapped: {
            const viewer = viewerComponent.createObject(root.Window.window.contentItem,
                                                        { link: root.link }) as ImageViewer;
            if (viewer)
                viewer.open();
        }
    }

    Component {
        id: viewerComponent

        ImageViewer { }
    }
}
