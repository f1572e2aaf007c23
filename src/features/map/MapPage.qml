pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Korvane

// The map tab at "/map": the filtered nodes with a position as markers (grouped while grouping
// is on), the far-node area ring, the search, filter and layer choices in the app bar, the zoom
// and fit buttons, the compass while the map is turned, the search chip and the empty-state
// card. A tap on a marker opens the node, or the sheet of every node on that spot. MapPageModel
// decides; this file lays out.
Page {
    id: root

    property AppRouter router
    property bool canGoBack: false
    // Whether this page is the one on screen (the shell's route page says so).
    property bool shown: true
    property real windowWidth: Window.width > 0 ? Window.width : width
    readonly property MapPageModel model: pageModel

    objectName: "mapPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    MapPageModel {
        id: pageModel
        map: map
        router: root.router
        windowWidth: root.windowWidth
        shown: root.shown
        onOverlapFound: overlapSheet.open()
    }

    NodeFilterSheet {
        id: filterSheet
    }

    function openSearch() {
        searchSheet.open();
        searchBody.start();
    }

    header: PageAppBar {
        title: pageModel.title
        router: root.router
        showBack: root.canGoBack
        actions: [
            IconButton {
                objectName: "mapSearchButton"
                iconName: "search"
                tip: "Найти ноду"
                enabled: pageModel.pointCount > 0
                onClicked: root.openSearch()
            },
            IconButton {
                objectName: "mapFilterButton"
                iconName: "filter_list"
                tip: "Фильтры"
                onClicked: filterSheet.open()

                Rectangle {
                    objectName: "mapFilterDot"
                    visible: pageModel.filterMarked
                    width: 8
                    height: 8
                    radius: 4
                    x: parent.width - width - 8
                    y: 8
                    color: Theme.colors.error
                }
            },
            IconButton {
                id: layersButton
                objectName: "mapLayersButton"
                iconName: "layers"
                tip: "Слои"
                opens: layersMenu
                onClicked: layersMenu.open()

                FittedMenu {
                    id: layersMenu
                    objectName: "mapLayersMenu"
                    y: layersButton.height

                    MenuItem {
                        objectName: "mapStyle:auto"
                        height: 48
                        text: "По теме приложения"
                        checkable: true
                        checked: AppSettings.mapStyle === "auto"
                        onTriggered: {
                            AppSettings.mapStyle = "auto";
                            checked = Qt.binding(() => AppSettings.mapStyle === "auto");
                        }
                    }
                    MenuItem {
                        objectName: "mapStyle:light"
                        height: 48
                        text: "Светлая"
                        checkable: true
                        checked: AppSettings.mapStyle === "light"
                        onTriggered: {
                            AppSettings.mapStyle = "light";
                            checked = Qt.binding(() => AppSettings.mapStyle === "light");
                        }
                    }
                    MenuItem {
                        objectName: "mapStyle:dark"
                        height: 48
                        text: "Тёмная"
                        checkable: true
                        checked: AppSettings.mapStyle === "dark"
                        onTriggered: {
                            AppSettings.mapStyle = "dark";
                            checked = Qt.binding(() => AppSettings.mapStyle === "dark");
                        }
                    }
                    MenuItem {
                        objectName: "mapStyle:topo"
                        height: 48
                        text: "Рельеф"
                        checkable: true
                        checked: AppSettings.mapStyle === "topo"
                        onTriggered: {
                            AppSettings.mapStyle = "topo";
                            checked = Qt.binding(() => AppSettings.mapStyle === "topo");
                        }
                    }
                    MenuSeparator { }
                    MenuItem {
                        id: clusterItem
                        objectName: "mapClusterItem"
                        height: 48
                        text: "Группировать ноды"
                        checkable: true
                        checked: pageModel.clustering
                        onTriggered: {
                            AppSettings.mapCluster = !pageModel.clustering;
                            checked = Qt.binding(() => pageModel.clustering);
                        }
                    }
                    MenuItem {
                        id: correctionItem
                        objectName: "mapCorrectionItem"
                        height: 48
                        text: "Корректировка позиций"
                        checkable: true
                        checked: AppSettings.positionCorrection
                        onTriggered: {
                            AppSettings.positionCorrection = !AppSettings.positionCorrection;
                            checked = Qt.binding(() => AppSettings.positionCorrection);
                        }
                    }
                }
            }
        ]
    }

    MapView {
        id: map
        objectName: "mapView"
        anchors.fill: parent
        latitude: 59.94
        longitude: 30.31
        zoom: 9
        rotationEnabled: pageModel.rotationEnabled

        OsmTiles {
            id: tiles
            objectName: "mapTiles"
            // The first view is the one fitted to the nodes: no tiles for the start view it
            // leaves as soon as they are read.
            visible: pageModel.nodesKnown
        }

        MapPolyline {
            objectName: "mapAreaRing"
            visible: pageModel.areaPath.length > 0
            path: pageModel.areaPath
            color: "#D32F2F"
            lineWidth: 3
            dashPattern: [12, 8]
            fitDashes: true
            borderColor: "white"
            borderWidth: 1.5
        }

        MapMarkerLayer {
            id: markerLayer
            objectName: "mapMarkers"
            model: pageModel.markers
            keyRole: "num"
            clustering: pageModel.clustering
            clusterRadius: 45
            clusterMaxZoom: 17
            // The badges' size: no group's count is drawn over another badge.
            clusterBadgeSize: 40
            delegate: MapNodeMarker {
                onTapped: num => pageModel.tap(num)
            }
            clusterDelegate: MapCluster { }
        }

        OsmAttribution {
            tiles: tiles
        }
    }

    // The search text of the node list, shown over the map; its delete button empties only it.
    Rectangle {
        id: queryChip
        objectName: "mapQueryChip"
        visible: pageModel.queryText.length > 0
        x: 16
        y: 16
        width: Math.min(chipRow.implicitWidth + 8, root.width - 32)
        height: 36
        radius: 8
        color: Theme.colors.secondaryContainer

        HoverHandler {
            id: chipHover
        }
        HoverTip {
            text: "Поиск из списка нод"
            visible: chipHover.hovered && !chipDelete.hovered
        }

        Row {
            id: chipRow
            x: 8
            height: parent.height
            spacing: 4

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 18
                color: Theme.colors.onSecondaryContainer
            }
            Text {
                objectName: "mapQueryText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, root.width - 32 - 80)
                text: "Поиск: " + pageModel.queryText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.labelMedium
                color: Theme.colors.onSecondaryContainer
            }
            IconButton {
                id: chipDelete
                objectName: "mapQueryClear"
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                iconName: "close"
                iconSize: 18
                iconColor: Theme.colors.onSecondaryContainer
                tip: "Показать все ноды"
                onClicked: pageModel.clearQuery()
            }
        }
    }

    Rectangle {
        objectName: "mapEmptyCard"
        visible: pageModel.emptyText.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        y: queryChip.visible ? 72 : 16
        width: Math.min(root.width - 32, emptyText.implicitWidth + 32)
        height: emptyText.implicitHeight + 24
        radius: Theme.cardRadius
        color: Theme.cardColor

        Text {
            id: emptyText
            objectName: "mapEmptyText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, root.width - 64)
            text: pageModel.emptyText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font: Theme.bodyMedium
            color: Theme.colors.onSurface
        }
    }

    // The compass: only while the map is turned; a tap turns north up.
    Rectangle {
        objectName: "mapCompass"
        visible: pageModel.rotated
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: 16
        anchors.topMargin: 16
        width: 40
        height: 40
        radius: 20
        color: Theme.colors.surfaceContainerHigh

        IconButton {
            objectName: "mapNorthUp"
            anchors.centerIn: parent
            iconName: "navigation"
            iconColor: Theme.colors.onSurface
            rotation: -pageModel.rotation
            tip: "Север сверху"
            onClicked: pageModel.northUp()
        }
    }

    Column {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 16
        anchors.bottomMargin: 56
        spacing: 8

        Repeater {
            model: [
                { name: "mapShowOwn", icon: "my_location", tip: "Моя нода" },
                { name: "mapFitAll", icon: "zoom_out_map", tip: "Показать все" },
                { name: "mapZoomIn", icon: "add", tip: "Приблизить" },
                { name: "mapZoomOut", icon: "remove", tip: "Отдалить" }
            ]
            delegate: Rectangle {
                id: floating
                required property var modelData
                required property int index
                visible: index !== 0 || pageModel.hasOwnPoint
                width: 40
                height: 40
                radius: 12
                color: Theme.colors.surfaceContainerHigh

                IconButton {
                    objectName: floating.modelData.name
                    anchors.centerIn: parent
                    enabled: floating.index !== 1 || pageModel.pointCount > 0
                    iconName: floating.modelData.icon
                    iconColor: Theme.colors.onSurface
                    tip: floating.modelData.tip
                    onClicked: {
                        switch (floating.index) {
                        case 0:
                            pageModel.showOwn();
                            break;
                        case 1:
                            pageModel.fitAll();
                            break;
                        case 2:
                            pageModel.zoomBy(1);
                            break;
                        default:
                            pageModel.zoomBy(-1);
                        }
                    }
                }
            }
        }
    }

    BottomSheet {
        id: overlapSheet
        objectName: "mapOverlapSheet"

        Column {
            id: overlapBody
            objectName: "mapOverlapBody"

            Text {
                objectName: "mapOverlapTitle"
                x: 16
                width: overlapBody.width - 32
                height: 40
                verticalAlignment: Text.AlignVCenter
                text: pageModel.overlapTitle
                textFormat: Text.PlainText
                font: Theme.titleMedium
                color: Theme.colors.onSurface
            }
            Repeater {
                model: pageModel.overlapRows
                delegate: MapNodeRow {
                    width: overlapBody.width
                    onClicked: {
                        overlapSheet.close();
                        pageModel.openNode(num);
                    }
                }
            }
        }
    }

    BottomSheet {
        id: searchSheet
        objectName: "mapSearchSheetPopup"
        heightRatio: 0.6
        growRatio: 0.95
        scrollable: false

        MapSearchSheet {
            id: searchBody
            pageModel: pageModel
            onPicked: num => {
                searchSheet.close();
                if (root.shown)
                    pageModel.focusNode(num);
            }
        }
    }
}
