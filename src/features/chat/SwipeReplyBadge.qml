import QtQuick
import Korvane

// The reply icon that grows in beside a bubble being swiped to the left: opacity and scale
// follow the swipe's progress (0..1).
Rectangle {
    property real progress: 0

    objectName: "swipeReplyBadge"
    width: 32
    height: 32
    radius: 16
    color: Theme.colors.surfaceContainerHighest
    opacity: progress
    scale: 0.6 + 0.4 * progress

    Icon {
        anchors.centerIn: parent
        name: "reply"
        size: 18
        color: Theme.colors.onSurfaceVariant
    }
}
