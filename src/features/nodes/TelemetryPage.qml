pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// The telemetry page of one node and one kind: the node's name, the period chips, a chart card
// per axis group and the sample table. TelemetryPageModel decides everything shown.
Page {
    id: root

    property AppRouter router
    property bool canGoBack: false
    property double nodeNum: -1
    property string kindName
    readonly property TelemetryPageModel model: pageModel

    objectName: "telemetryPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    TelemetryPageModel {
        id: pageModel
        nodeNum: root.nodeNum
        kindName: root.kindName
    }

    header: PageAppBar {
        title: pageModel.title
        showBack: root.canGoBack
        router: root.router
        actions: [
            IconButton {
                objectName: "telemetryPageRequest"
                iconName: "refresh"
                tip: "Запросить"
                enabled: pageModel.canRequest
                onClicked: pageModel.request()
            }
        ]
    }

    PageContent {
        id: body
        objectName: "telemetryScroller"
        anchors.fill: parent
        spacing: 16

        Text {
            objectName: "telemetryNodeName"
            visible: pageModel.hasNode
            width: body.columnWidth
            text: pageModel.nodeName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Theme.titleMedium
            color: Theme.colors.onSurface
        }

        Row {
            objectName: "telemetryPeriods"
            spacing: 8

            Repeater {
                model: pageModel.periodLabels

                ChoiceChip {
                    required property int index
                    required property string modelData

                    objectName: "telemetryPeriod" + index
                    label: modelData
                    selected: pageModel.periodIndex === index
                    onClicked: pageModel.setPeriod(index)
                }
            }
        }

        Text {
            objectName: "telemetryEmpty"
            visible: pageModel.empty
            width: body.columnWidth
            text: "Нет замеров за этот период"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.bodyLarge
            color: Theme.colors.onSurfaceVariant
        }

        Repeater {
            model: pageModel.cards

            TelemetryChartCard {
                width: body.columnWidth
            }
        }

        TelemetryJournal {
            visible: !pageModel.empty
            width: body.columnWidth
            model: pageModel
        }
    }
}
