import QtQuick
import QtQuick.Controls
import Korvane

// A modal sheet over the whole window, rising from its bottom edge. Put one item in it: that
// item gets the sheet's width and, through its implicit height, decides how tall the sheet is,
// between minHeight and maxHeightRatio of the window (heightRatio fixes the height instead);
// content that does not fit gets the sheet's height and scrolls by itself. The drag handle on
// top can be hidden; dragging the sheet down by its top strip closes it unless dragToClose is
// off. Esc and a tap outside close it; `closed` comes once per opening, however it closed.
Popup {
    id: root

    // The sheet's content; see above.
    default property alias sheetContent: holder.data
    property bool showHandle: true
    property bool dragToClose: true
    property real minHeight: 0
    // The tallest the sheet gets, as a share of the window's height.
    property real maxHeightRatio: 0.9
    // A fixed height as a share of the window's height; 0 lets the content decide.
    property real heightRatio: 0
    // The widest the sheet gets; wider windows centre it.
    property real maxWidth: 640
    property color color: Theme.colors.surfaceContainerLow

    // A downward drag of the top strip beyond this share of the sheet's height closes it.
    readonly property real closeShare: 0.25
    readonly property real windowHeight: parent ? parent.height : 0
    readonly property real stripHeight: showHandle || dragToClose ? 28 : 8
    readonly property real contentHeight: holder.children.length > 0
                                          ? holder.children[0].implicitHeight : 0

    objectName: "bottomSheet"
    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: parent ? Math.min(parent.width, maxWidth) : 0
    height: {
        const limit = windowHeight * maxHeightRatio;
        if (heightRatio > 0)
            return Math.round(windowHeight * heightRatio);
        return Math.round(Math.max(minHeight, Math.min(limit, stripHeight + contentHeight + 8)));
    }
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: windowHeight - height + dragOffset

    property real dragOffset: 0

    onAboutToShow: dragOffset = 0

    enter: Transition {
        NumberAnimation {
            property: "dragOffset"
            from: root.height
            to: 0
            duration: 200
            easing.type: Easing.OutCubic
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "dragOffset"
            to: root.height
            duration: 150
            easing.type: Easing.InCubic
        }
    }

    background: Rectangle {
        color: root.color
        radius: 16

        // Square off the lower corners: the sheet stands on the window's bottom edge.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: root.color
        }
    }

    contentData: [
        Item {
            id: strip
            objectName: "sheetStrip"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: root.stripHeight

            Rectangle {
                objectName: "sheetHandle"
                visible: root.showHandle
                anchors.centerIn: parent
                width: 32
                height: 4
                radius: 2
                color: Theme.colors.onSurfaceVariant
            }

            DragHandler {
                id: drag
                enabled: root.dragToClose
                target: null
                xAxis.enabled: false
                onTranslationChanged: root.dragOffset = Math.max(0, translation.y)
                onActiveChanged: {
                    if (active)
                        return;
                    if (root.dragOffset > root.height * root.closeShare)
                        root.close();
                    else
                        root.dragOffset = 0;
                }
            }
        },

        Item {
            id: holder
            objectName: "sheetBody"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: strip.bottom
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8

            // The content item follows the body's size.
            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i) {
                    const child = children[i];
                    child.width = Qt.binding(() => holder.width);
                    child.height = Qt.binding(() => holder.height);
                }
            }
        }
    ]
}
