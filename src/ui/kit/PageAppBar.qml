import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// The app bar of a page: the back button while the page can go back, the title on one line, the
// page's own actions when it has any, and the link badge. Back goes through the router, as the
// shell's back does.
ToolBar {
    id: root

    property string title
    // Shown instead of `title` when the title does not fit; it shrinks its letters rather than
    // being cut (a list's counts, say, without the word before them). Empty: the title is cut.
    property string shortTitle
    property bool showBack: false
    property AppRouter router
    // The page's actions (text buttons), before the link badge.
    property alias actions: actionRow.data

    objectName: "pageAppBar"

    background: Rectangle {
        implicitHeight: 56
        color: Theme.appBarColor
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: root.showBack ? 4 : 16
        anchors.rightMargin: 8
        spacing: 4

        IconButton {
            objectName: "appBarBack"
            visible: root.showBack
            iconName: "arrow_back"
            iconColor: Theme.colors.onSurface
            tip: "Назад"
            onClicked: {
                if (root.router)
                    root.router.back();
            }
        }
        Label {
            id: titleLabel

            readonly property bool shortened: root.shortTitle.length > 0
                                              && fullTitle.advanceWidth > width

            objectName: "pageTitle"
            Layout.fillWidth: true
            text: shortened ? root.shortTitle : root.title
            textFormat: Text.PlainText
            font: Theme.titleLarge
            fontSizeMode: shortened ? Text.HorizontalFit : Text.FixedSize
            minimumPixelSize: 12
            color: Theme.colors.onSurface
            elide: Text.ElideRight
            maximumLineCount: 1

            TextMetrics {
                id: fullTitle
                font: Theme.titleLarge
                text: root.title
            }
        }
        Row {
            id: actionRow
            spacing: 4
        }
        LinkBadge {
            router: root.router
        }
    }
}
