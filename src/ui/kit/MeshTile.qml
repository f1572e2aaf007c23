import QtQuick
import QtQuick.Layouts
import Korvane

// A list row: title (one line), an optional hint right after the title, a subtitle (a view, or
// text of at most `subtitleLines` lines, two unless set; 0 for no limit), optional leading and
// trailing views. A `tappable` row sends `tapped` and, without a trailing view, shows a chevron
// pointing to the end; a `longPressable` one sends `longPressed`; a row that is neither does not
// react to the pointer. A row that is not `hoverable` shows no hover tint (its list's rows move
// under a pointer nobody is using). Views are given as items and moved into the row.
Item {
    id: root

    property string title
    property Item hint: null
    property string subtitle
    property Item subtitleItem: null
    property Item leading: null
    property Item trailing: null
    property bool tappable: false
    property bool longPressable: false
    property bool selected: false
    property bool hoverable: true
    property int subtitleLines: 2
    property color subtitleColor: Theme.secondaryText

    signal tapped()
    signal longPressed()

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
        objectName: "tileTint"
        anchors.fill: parent
        color: Theme.colors.onSurface
        opacity: !mouse.enabled ? 0 : mouse.pressed ? 0.1 : hover.hovered ? 0.06 : 0
    }

    // The row's own, so that the tint stays while the pointer is over an icon with a tooltip:
    // Qt Quick gives the hover of such a child to its parents only, never to the mouse area
    // beside it.
    HoverHandler {
        id: hover
        objectName: "tileHover"
        enabled: mouse.enabled && root.hoverable
    }

    // Below the content, so that buttons and switches in the row keep their own clicks.
    MouseArea {
        id: mouse
        objectName: "tileMouseArea"
        anchors.fill: parent
        enabled: root.tappable || root.longPressable
        cursorShape: root.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (root.tappable) root.tapped()
        onPressAndHold: if (root.longPressable) root.longPressed()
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
                color: root.subtitleColor
                wrapMode: Text.Wrap
                elide: root.subtitleLines > 0 ? Text.ElideRight : Text.ElideNone
                maximumLineCount: root.subtitleLines > 0 ? root.subtitleLines : 2147483647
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
