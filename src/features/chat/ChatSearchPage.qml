pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// The search inside one chat, over the whole window above the feed: the query field (focused
// on opening), "Очистить" while the query is not empty, and below it the hint, a ring while the
// newest query runs, its error, or the found messages newest first. Tapping a message closes the
// page and hands the message to the feed, which loads far enough back, scrolls to it and
// highlights it; back, Esc and the back keys close it with nothing. The rules are
// ChatSearchModel's; made for one opening and destroyed when closed.
Popup {
    id: root

    property string chatId
    readonly property ChatSearchModel model: searchModel

    objectName: "chatSearchPage"
    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: Popup.CloseOnEscape

    onOpened: queryField.forceActiveFocus()
    onClosed: destroy()

    ChatSearchModel {
        id: searchModel
        chatId: root.chatId
    }

    CloseOnBack {
        popup: root
    }

    // Nothing of the window under the page can be seen while it shows.
    WindowCover {
        item: root.contentItem
        active: root.visible
    }

    background: Rectangle {
        color: Theme.pageBackground
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 8
                spacing: 4

                IconButton {
                    objectName: "searchBackButton"
                    iconName: "arrow_back"
                    iconColor: Theme.colors.onSurface
                    tip: "Назад"
                    onClicked: root.close()
                }
                InputField {
                    id: queryField
                    objectName: "searchField"
                    Layout.fillWidth: true
                    placeholderText: "Поиск"
                    text: searchModel.query
                    onTextChanged: searchModel.query = text
                    background: null
                }
                IconButton {
                    objectName: "searchClearButton"
                    visible: searchModel.query.length > 0
                    iconName: "clear"
                    iconColor: Theme.colors.onSurface
                    tip: "Очистить"
                    onClicked: {
                        searchModel.clear();
                        queryField.forceActiveFocus();
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Text {
                objectName: "searchHint"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, implicitWidth)
                visible: searchModel.hint.length > 0 && !searchModel.busy
                text: searchModel.hint
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: Theme.bodyMedium
                color: Theme.secondaryText
            }

            BusyRing {
                objectName: "searchBusy"
                anchors.centerIn: parent
                visible: searchModel.busy
                running: visible
            }

            EmptyState {
                objectName: "searchError"
                anchors.fill: parent
                visible: !searchModel.busy && searchModel.errorText.length > 0
                icon: "error"
                text: searchModel.errorText
            }

            ListView {
                id: resultList
                objectName: "searchResults"
                // No wider than a page's content, centred in a wide window.
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                x: PageLayout.contentX(parent.width)
                width: PageLayout.contentWidth(parent.width)
                visible: !searchModel.busy && searchModel.errorText.length === 0
                         && searchModel.hint.length === 0
                clip: true
                model: searchModel.results
                ScrollBar.vertical: ScrollBar { }

                delegate: ItemDelegate {
                    id: row

                    required property int index
                    required property double messageId
                    required property string body
                    required property string metaText

                    objectName: "searchResult"
                    width: ListView.view.width
                    padding: 16
                    topPadding: 12
                    bottomPadding: 12
                    onClicked: {
                        // The search goes on in the model while the page closes.
                        searchModel.open(row.messageId);
                        root.close();
                    }

                    contentItem: ColumnLayout {
                        spacing: 2

                        Text {
                            objectName: "resultBody"
                            Layout.fillWidth: true
                            text: row.body
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            font: Theme.bodyLarge
                            color: Theme.colors.onSurface
                        }
                        Text {
                            objectName: "resultMeta"
                            Layout.fillWidth: true
                            text: row.metaText
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: Theme.bodyMedium
                            color: Theme.secondaryText
                        }
                    }

                    Rectangle {
                        objectName: "resultDivider"
                        visible: row.index > 0
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        height: 1
                        color: Theme.divider
                    }
                }
            }
        }
    }
}
