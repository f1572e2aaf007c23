pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// The emoji picker in a bottom sheet: category tabs on top, a grid of eight columns, the search
// field "Поиск" below. Only emoji the system can draw are offered (EmojiPickerModel); while the
// fonts are still being asked, a busy indicator stands in the empty grid. An emoji
// with skin tones offers them on a secondary click or a long press. A choice closes the sheet
// and comes out as `picked`; closing it any other way (dragging it down, Esc, a tap outside)
// gives nothing.
BottomSheet {
    id: root

    readonly property EmojiPickerModel model: pickerModel
    // The emoji whose skin tones are offered, by grid position; -1 while none are.
    property int toneRow: -1

    signal picked(string emoji)

    // Opens on the smileys with a blank search, asking again which emoji are drawable.
    function pick() {
        searchField.text = "";
        pickerModel.category = 0;
        pickerModel.reload();
        toneRow = -1;
        open();
    }

    function choose(emoji: string) {
        toneRow = -1;
        close();
        picked(emoji);
    }

    objectName: "emojiPicker"
    scrollable: false
    color: Theme.colors.surfaceContainerLow

    EmojiPickerModel {
        id: pickerModel
        searchText: searchField.text
        // Another category or search: the tones shown belonged to an emoji no longer there.
        onModelReset: root.toneRow = -1
    }

    Item {
        implicitHeight: 320

        TabBar {
            id: categoryBar
            objectName: "emojiCategories"
            width: parent.width
            height: 46
            currentIndex: pickerModel.category
            onCurrentIndexChanged: pickerModel.category = currentIndex
            background: Rectangle {
                color: root.color
            }

            Repeater {
                model: pickerModel.categories

                TabButton {
                    id: categoryTab

                    required property var modelData
                    required property int index

                    objectName: "emojiCategory" + index
                    height: 46
                    Accessible.name: modelData.label
                    contentItem: Icon {
                        name: categoryTab.modelData.icon
                        size: 22
                        color: categoryTab.checked ? Theme.colors.primary : Theme.secondaryText
                    }

                    HoverTip {
                        text: categoryTab.modelData.label
                        visible: categoryTab.hovered
                    }
                }
            }
        }

        GridView {
            id: grid
            objectName: "emojiGrid"
            anchors.top: categoryBar.bottom
            anchors.bottom: searchBar.top
            width: parent.width
            clip: true
            cellWidth: Math.floor(width / 8)
            cellHeight: 44
            boundsBehavior: Flickable.StopAtBounds
            model: pickerModel
            ScrollBar.vertical: ScrollBar { }

            delegate: Item {
                id: cell

                required property int index
                required property string emoji
                required property string name
                required property bool hasTones

                objectName: "emojiCell"
                width: grid.cellWidth
                height: grid.cellHeight
                Accessible.role: Accessible.Button
                Accessible.name: name.length > 0 ? name : emoji

                Text {
                    anchors.centerIn: parent
                    text: cell.emoji
                    textFormat: Text.PlainText
                    font.family: Theme.emojiFont
                    font.pixelSize: 30
                }

                // Skin tones to choose from.
                Rectangle {
                    visible: cell.hasTones
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 4
                    width: 4
                    height: 4
                    radius: 2
                    color: Theme.secondaryText
                }

                TapHandler {
                    onTapped: root.choose(cell.emoji)
                    onLongPressed: if (cell.hasTones) root.toneRow = cell.index
                }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: if (cell.hasTones) root.toneRow = cell.index
                }
            }

            // The system's fonts are still being asked which emoji they draw (only right after
            // the start).
            BusyRing {
                objectName: "emojiLoading"
                anchors.centerIn: parent
                running: pickerModel.loading
                visible: running
            }

            Text {
                objectName: "emojiNothingFound"
                anchors.centerIn: parent
                visible: pickerModel.searching && pickerModel.count === 0 && !pickerModel.loading
                text: "Ничего не найдено"
                textFormat: Text.PlainText
                font: Theme.bodyMedium
                color: Theme.secondaryText
            }
        }

        Rectangle {
            id: searchBar
            anchors.bottom: parent.bottom
            width: parent.width
            height: 48
            color: root.color

            Icon {
                id: searchIcon
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                color: Theme.secondaryText
            }
            TextField {
                id: searchField
                objectName: "emojiSearch"
                anchors.left: searchIcon.right
                anchors.leftMargin: 8
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                placeholderText: "Поиск"
                maximumLength: 1000
            }
        }

        // The skin tones of one emoji, in a row over the grid.
        Rectangle {
            objectName: "emojiTones"
            visible: root.toneRow >= 0
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: searchBar.top
            anchors.bottomMargin: 8
            width: toneChoices.implicitWidth + 16
            height: 52
            radius: 12
            color: Theme.colors.surfaceContainerHigh

            Row {
                id: toneChoices
                anchors.centerIn: parent

                Repeater {
                    model: root.toneRow >= 0 ? pickerModel.tonesOf(root.toneRow) : []

                    Item {
                        id: toneCell

                        required property string modelData
                        required property int index

                        objectName: "emojiTone" + index
                        width: 44
                        height: 44
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData

                        Text {
                            anchors.centerIn: parent
                            text: toneCell.modelData
                            textFormat: Text.PlainText
                            font.family: Theme.emojiFont
                            font.pixelSize: 30
                        }
                        TapHandler {
                            onTapped: root.choose(toneCell.modelData)
                        }
                    }
                }
            }
        }
    }
}
