pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// "Журнал для отчёта": the journal a report carries, one small monospace row per line (an empty
// line stays an empty row), built lazily. Opened above the report screen; back closes it.
Page {
    id: root

    property AppRouter router
    property bool canGoBack: false
    property var arguments: ({})

    objectName: "reportLogPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    ReportLogLines {
        id: logLines
        text: root.arguments.log ?? ""
    }

    header: PageAppBar {
        title: "Журнал для отчёта"
        showBack: root.canGoBack
        router: root.router
    }

    ListView {
        objectName: "reportLogList"
        anchors.fill: parent
        anchors.margins: 8
        clip: true
        model: logLines
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        delegate: Text {
            required property string line

            objectName: "reportLogLine"
            width: ListView.view.width
            text: line
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            font.family: "monospace"
            font.pixelSize: 11
            color: Theme.colors.onSurface
        }
    }
}
