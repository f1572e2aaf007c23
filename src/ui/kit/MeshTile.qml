import QtQuick
import QtQuick.Layouts
import Korvane

// A list row: title (one line), an optional hint right after the title, a subtitle (a view, or
// text of at most two lines), optional leading and trailing views. With a tap action and no
// trailing view, a chevron points to the end; a row without a tap action does not react to
// taps. Views are given as items and moved into the row.
Item {
    id: root

    property string title
    property Item hint: null
    property string subtitle
    property Item subtitleItem: null
    property Item leading: null
    property Item trailing: null
    // Functions, or null when the row has no such action.
    property var tapAction: null
    property var longPressAction: null
    property bool selected: false

    readonly property bool tappable: typeof tapAction === "function"
    readonly property bool longPressable: typeof longPressAction === "function"
    readonly property bool showsChevron: trailing === null && tappable
    readonly property bool twoLine: subtitleItem !== null || subtitle.length > 0

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: Math.max(twoLine ? 72 : 56, content.implicitHeight + 16)

    function _place(item, slot) {
        if (!item)
            return;
        item.parent = slot;
        item.anchors.centerIn = slot;
    }

    onHintChanged: _place(hint, hintSlot)
    onSubtitleItemChanged: _place(subtitleItem, subtitleSlot)
    onLeadingChanged: _place(leading, leadingSlot)
    onTrailingChanged: _place(trailing, trailingSlot)
    Component.onCompleted: {
        _place(hint, hintSlot);
        _place(subtitleItem, subtitleSlot);
        _place(leading, leadingSlot);
        _place(trailing, trailingSlot);
    }

    Rectangle {
        anchors.fill: parent
        color: root.selected ? Theme.colors.secondaryContainer : "transparent"
    }

    // Pressed and hover feedback.
    Rectangle {
        anchors.fill: parent
        color: Theme.colors.onSurface
        opacity: !mouse.enabled ? 0 : mouse.pressed ? 0.1 : mouse.containsMouse ? 0.06 : 0
    }

    // Below the content, so that buttons and switches in the row keep their own clicks.
    MouseArea {
        id: mouse
        objectName: "tileMouseArea"
        anchors.fill: parent
        enabled: root.tappable || root.longPressable
        hoverEnabled: enabled
        cursorShape: root.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (root.tappable) root.tapAction.call(root)
        onPressAndHold: if (root.longPressable) root.longPressAction.call(root)
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: Theme.tileHorizontalPadding
        anchors.rightMargin: Theme.tileHorizontalPadding
        anchors.topMargin: Theme.tileVerticalPadding
        anchors.bottomMargin: Theme.tileVerticalPadding
        spacing: 16

        Item {
            id: leadingSlot
            visible: root.leading !== null
            Layout.preferredWidth: root.leading ? root.leading.width : 0
            Layout.preferredHeight: root.leading ? root.leading.height : 0
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            RowLayout {
                Layout.fillWidth: true
                spacing: 4

                Text {
                    objectName: "tileTitle"
                    Layout.fillWidth: root.hint === null
                    Layout.maximumWidth: root.hint === null ? -1 : implicitWidth
                    text: root.title
                    textFormat: Text.PlainText
                    font: Theme.bodyLarge
                    color: Theme.colors.onSurface
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Item {
                    id: hintSlot
                    visible: root.hint !== null
                    Layout.preferredWidth: root.hint ? root.hint.width : 0
                    Layout.preferredHeight: root.hint ? root.hint.height : 0
                }
                Item {
                    visible: root.hint !== null
                    Layout.fillWidth: true
                }
            }

            Item {
                id: subtitleSlot
                visible: root.subtitleItem !== null
                Layout.preferredWidth: root.subtitleItem ? root.subtitleItem.width : 0
                Layout.preferredHeight: root.subtitleItem ? root.subtitleItem.height : 0
            }

            Text {
                objectName: "tileSubtitle"
                visible: root.subtitleItem === null && root.subtitle.length > 0
                Layout.fillWidth: true
                text: root.subtitle
                textFormat: Text.PlainText
                font: Theme.bodyMedium
                color: Theme.secondaryText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
            }
        }

        Item {
            id: trailingSlot
            visible: root.trailing !== null
            Layout.preferredWidth: root.trailing ? root.trailing.width : 0
            Layout.preferredHeight: root.trailing ? root.trailing.height : 0
        }

        Icon {
            objectName: "tileChevron"
            visible: root.showsChevron
            name: root.LayoutMirroring.enabled ? "chevron_left" : "chevron_right"
        }
    }
}
