import QtQuick
import QtQuick.Controls
import Korvane

// The old end of a chat's message list while older messages can be loaded: "Загрузить ещё", or
// a ring while a page of older history loads.
Item {
    id: root

    property ChatFeedModel feed

    objectName: "olderItem"
    height: root.feed && root.feed.canLoadMore ? 48 : 0
    visible: root.feed !== null && root.feed.canLoadMore

    Button {
        objectName: "loadMoreButton"
        anchors.centerIn: parent
        visible: root.feed !== null && !root.feed.loadingOlder
        flat: true
        text: "Загрузить ещё"
        onClicked: root.feed.loadOlder()
    }
    BusyRing {
        objectName: "olderLoading"
        anchors.centerIn: parent
        visible: root.feed !== null && root.feed.loadingOlder
        running: visible
    }
}
