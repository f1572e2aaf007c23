pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// The body of the map's search sheet: the query field (focused at once) and the points that
// match it; nothing while the query is blank. A tap on a row reports that node. MapPageModel
// holds the query and the matches.
Item {
    id: root

    required property MapPageModel pageModel

    signal picked(double num)

    objectName: "mapSearchSheet"
    implicitHeight: 400

    function start() {
        field.text = "";
        root.pageModel.searchQuery = "";
        field.forceActiveFocus();
    }

    InputField {
        id: field
        objectName: "mapSearchField"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        height: 56
        leftPadding: 44
        placeholderText: "Имя или id ноды"
        verticalAlignment: TextInput.AlignVCenter
        focus: true
        onTextChanged: root.pageModel.searchQuery = text

        Icon {
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "search"
        }
    }

    Text {
        objectName: "mapSearchNothing"
        visible: root.pageModel.searchNoMatch
        anchors.top: field.bottom
        anchors.topMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Не найдено среди нод на карте"
        textFormat: Text.PlainText
        font: Theme.bodyMedium
        color: Theme.secondaryText
    }

    ListView {
        id: results
        objectName: "mapSearchResults"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: field.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        clip: true
        model: root.pageModel.searchResults
        ScrollBar.vertical: ScrollBar { }

        delegate: MapNodeRow {
            width: results.width
            onClicked: root.picked(num)
        }
    }
}
