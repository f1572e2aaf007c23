import QtQuick
import QtQuick.Controls
import Korvane

// A modal sheet over the whole window, standing on its bottom edge. Put one item in it: it gets
// the sheet's width, and its implicit height decides how tall the sheet is, between minHeight
// and maxHeightRatio of the window (heightRatio fixes the height instead). With `scrollable` the
// sheet scrolls an item taller than that; without it the item gets the body's height and
// scrolls by itself (a list). The drag handle on top can be hidden; dragging the sheet down by
// that strip closes it unless dragToClose is off. Esc, Alt+Left, Back and a press outside close
// it; `closed` comes once per opening, however it closed. A sheet of fixed height with a larger
// growRatio can be dragged up by that strip, up to that share of the window's height.
Popup {
    id: root

    // The sheet's one item; see above.
    default property alias sheetItem: holder.data
    property bool showHandle: true
    property bool dragToClose: true
    property bool scrollable: true
    property real minHeight: 0
    // The tallest the sheet gets, as a share of the window's height.
    property real maxHeightRatio: 0.9
    // A fixed height as a share of the window's height; 0 lets the item decide.
    property real heightRatio: 0
    // With a fixed height: the share of the window's height a drag up can grow the sheet to;
    // one not above heightRatio keeps the height fixed.
    property real growRatio: 0
    // How far a drag has pulled a growing sheet up above its fixed height.
    property real growth: 0
    // The widest the sheet gets; a wider window centres it.
    property real maxWidth: 640
    property color color: Theme.colors.surfaceContainerLow
    // How far a drag has pulled the sheet down from its place.
    property real dragOffset: 0

    // A drag of the strip further down than this share of the sheet's height closes it.
    readonly property real closeShare: 0.25
    readonly property real windowHeight: parent ? parent.height : 0
    readonly property real stripHeight: showHandle || dragToClose ? 28 : 8
    readonly property Item item: holder.children.length > 0 ? holder.children[0] : null
    readonly property real itemHeight: item ? item.implicitHeight : 0
    readonly property real maxGrowth: heightRatio > 0 && growRatio > heightRatio
                                      ? windowHeight * (growRatio - heightRatio) : 0
    property real _growthAtPress: 0
    // The body is shorter than the item: the sheet scrolls it.
    readonly property bool overflowing: scrollable && itemHeight > body.height + 0.5

    objectName: "bottomSheet"
    parent: Overlay.overlay
    modal: true
    // Takes the keyboard while open, so Esc closes the sheet before it goes back a page.
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: parent ? Math.min(parent.width, maxWidth) : 0
    height: heightRatio > 0
            ? Math.round(windowHeight * heightRatio + Math.min(growth, maxGrowth))
            : Math.round(Math.min(windowHeight * maxHeightRatio,
                                  Math.max(minHeight, stripHeight + itemHeight + 8)))
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: windowHeight - height + dragOffset

    onAboutToShow: {
        dragOffset = 0;
        growth = 0;
    }

    CloseOnBack {
        popup: root
    }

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

        // Square lower corners: the sheet stands on the window's bottom edge.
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
                objectName: "sheetDrag"
                enabled: root.dragToClose || root.maxGrowth > 0
                target: null
                xAxis.enabled: false
                // Up grows the sheet (as far as it may), down first takes that back and then
                // pulls the sheet towards closing.
                onTranslationChanged: {
                    if (!active)
                        return;
                    const up = root._growthAtPress - translation.y;
                    if (up >= 0) {
                        root.growth = Math.min(up, root.maxGrowth);
                        root.dragOffset = 0;
                    } else {
                        root.growth = 0;
                        root.dragOffset = root.dragToClose ? -up : 0;
                    }
                }
                onActiveChanged: {
                    if (active) {
                        root._growthAtPress = root.growth;
                        return;
                    }
                    if (root.dragOffset > root.height * root.closeShare)
                        root.close();
                    else
                        root.dragOffset = 0;
                }
            }
        },

        Flickable {
            id: body
            objectName: "sheetBody"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: strip.bottom
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            clip: root.overflowing
            interactive: root.overflowing
            boundsBehavior: Flickable.StopAtBounds
            contentWidth: width
            contentHeight: holder.height
            ScrollBar.vertical: ScrollBar {
                policy: root.overflowing ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
            }

            // The sheet's item goes in here; it takes the holder's size.
            Item {
                id: holder
                width: body.width
                height: root.scrollable ? Math.max(root.itemHeight, body.height) : body.height
            }
        },

        Binding {
            target: root.item
            property: "width"
            value: holder.width
            when: root.item !== null
        },
        Binding {
            target: root.item
            property: "height"
            value: holder.height
            when: root.item !== null
        }
    ]
}
