import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// The app bar of a page: the back button while the page can go back, the title on one line and
// the link badge as the only action. Back goes through the router, as the shell's back does.
ToolBar {
    id: root

    property string title
    property bool showBack: false
    property AppRouter router

    objectName: "pageAppBar"

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: root.showBack ? 4 : 16
        anchors.rightMargin: 8
        spacing: 0

        ToolButton {
            objectName: "appBarBack"
            visible: root.showBack
            Layout.rightMargin: 4
            contentItem: Icon {
                name: "arrow_back"
                color: Theme.colors.onSurface
            }
            Accessible.name: "Назад"
            onClicked: {
                if (root.router)
                    root.router.back();
            }
        }
        Label {
            objectName: "pageTitle"
            Layout.fillWidth: true
            text: root.title
            textFormat: Text.PlainText
            font: Theme.titleLarge
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        LinkBadge {
            router: root.router
        }
    }
}
