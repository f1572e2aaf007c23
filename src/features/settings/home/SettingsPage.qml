pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// The settings home ("/settings"): the search field, and below it either the home (the update
// banner, the cards of links to every settings screen and the about card) or, while a query is
// typed, the settings it finds. Every row only navigates (the router's go), except "Аппаратные
// id ноды", which opens its dialog. SettingsPageModel decides what shows.
Page {
    id: root

    property AppRouter router
    property bool canGoBack: false
    readonly property SettingsPageModel model: pageModel

    objectName: "settingsPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    SettingsPageModel {
        id: pageModel
    }

    function openRow(row) {
        if (row.action === "hardwareIds")
            hardwareIds.open();
        else if (root.router)
            root.router.go(row.location);
    }

    header: PageAppBar {
        title: "Настройки"
        showBack: root.canGoBack
        router: root.router
    }

    // The search field stays on top; the home or the results scroll below it.
    Item {
        id: searchBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: searchField.height + PageLayout.margin

        InputField {
            id: searchField
            objectName: "settingsSearch"
            x: PageLayout.contentX(searchBar.width)
            y: PageLayout.margin
            width: PageLayout.contentWidth(searchBar.width)
            placeholderText: "Поиск по настройкам"
            leftPadding: 48
            rightPadding: clearButton.visible ? 48 : 16
            onTextChanged: pageModel.query = text

            Icon {
                objectName: "settingsSearchIcon"
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
            }

            IconButton {
                id: clearButton
                objectName: "settingsSearchClear"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: pageModel.searching
                iconName: "close"
                tip: "Очистить"
                onClicked: {
                    searchField.clear();
                    searchField.forceActiveFocus();
                }
            }
        }
    }

    PageContent {
        id: home
        objectName: "settingsHome"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: searchBar.bottom
        anchors.bottom: parent.bottom
        visible: !pageModel.searching

        UpdateBanner {
            width: home.columnWidth
        }

        Repeater {
            model: pageModel.cards

            delegate: SectionCard {
                id: card

                required property var modelData

                width: home.columnWidth
                title: card.modelData.title

                Repeater {
                    model: card.modelData.rows

                    delegate: MeshTile {
                        id: row

                        required property var modelData

                        objectName: "settingsRow:" + (row.modelData.location.length > 0
                                                      ? row.modelData.location
                                                      : row.modelData.action)
                        title: row.modelData.title
                        subtitle: row.modelData.subtitle
                        tappable: true
                        leading: Icon {
                            name: row.modelData.icon
                        }
                        trailing: row.modelData.mirror ? mirrorText : null
                        onTapped: root.openRow(row.modelData)

                        Text {
                            id: mirrorText
                            objectName: "mirrorTrailing"
                            visible: row.modelData.mirror
                            width: Math.min(implicitWidth, 200)
                            text: pageModel.mirrorText
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: Theme.bodyMedium
                            color: Theme.secondaryText
                        }
                    }
                }
            }
        }

        AboutSection {
            width: home.columnWidth
        }
    }

    Rectangle {
        id: resultsCard
        objectName: "settingsResultsCard"
        visible: pageModel.searching && !pageModel.nothingFound
        x: PageLayout.contentX(root.width)
        y: searchBar.height + 16
        width: PageLayout.contentWidth(root.width)
        height: Math.min(results.contentHeight, root.height - y - PageLayout.margin)
        radius: Theme.cardRadius
        color: Theme.cardColor
        clip: true

        ListView {
            id: results
            objectName: "settingsResults"
            anchors.fill: parent
            model: pageModel.results
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { }

            delegate: MeshTile {
                id: result

                // The rows' roles (title, path, location) through the model: a role named
                // like a property of the tile cannot be a property of its own.
                required property int index
                required property var model

                objectName: "settingsResult:" + result.index
                width: ListView.view.width
                title: result.model.title
                subtitle: result.model.path
                subtitleLines: 1
                tappable: true
                onTapped: {
                    if (root.router)
                        root.router.go(result.model.location);
                }
            }
        }
    }

    Text {
        objectName: "settingsNothingFound"
        visible: pageModel.nothingFound
        anchors.left: parent.left
        anchors.right: parent.right
        y: searchBar.height + 32
        horizontalAlignment: Text.AlignHCenter
        text: "Ничего не найдено"
        textFormat: Text.PlainText
        font: Theme.bodyLarge
        color: Theme.secondaryText
    }

    HardwareIdsDialog {
        id: hardwareIds
    }
}
