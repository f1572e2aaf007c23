import QtQuick
import QtQuick.Controls
import QtMultimedia
import Korvane

// The scan page, pushed by the import page for a result: the camera's picture covers the body
// while the scanner looks for a channel link; the first one closes the page with its text. When
// the camera cannot start, an empty state says why. ChannelScanPageModel decides.
Page {
    id: root

    property AppRouter router
    // This page's key on its stack, for closing it with the text.
    property int pageKey: 0
    property bool canGoBack: true
    readonly property ChannelScanPageModel model: scanModel

    objectName: "channelScanPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    ChannelScanPageModel {
        id: scanModel
        router: root.router
        pageKey: root.pageKey
        videoOutput: cameraView
    }

    header: PageAppBar {
        title: "Сканировать QR-код общих каналов"
        showBack: root.canGoBack
        router: root.router
    }

    VideoOutput {
        id: cameraView
        objectName: "scanCamera"
        anchors.fill: parent
        visible: scanModel.error.length === 0
        fillMode: VideoOutput.PreserveAspectCrop
    }

    EmptyState {
        objectName: "scanUnavailable"
        anchors.fill: parent
        visible: scanModel.error.length > 0
        icon: "no_photography"
        text: scanModel.error
    }
}
