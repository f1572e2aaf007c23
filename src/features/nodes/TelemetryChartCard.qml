pragma ComponentBehavior: Bound

import QtQuick
import Korvane

// One chart card of the telemetry page: the group's title with its unit, the legend of a group of
// several metrics (a tap hides or shows a metric), then the one reading, the chart, or nothing.
SectionCard {
    id: root

    required property TelemetryChartCardModel card

    objectName: "telemetryChartCard:" + card.title
    title: card.title

    Item {
        width: root.width
        implicitHeight: content.implicitHeight + 24

        Column {
            id: content
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 12

            Flow {
                objectName: "telemetryLegend"
                visible: root.card.showLegend
                width: parent.width
                spacing: 12

                Repeater {
                    model: root.card.legend

                    Item {
                        id: legendEntry

                        required property var modelData

                        objectName: "telemetryLegendEntry:" + modelData.key
                        opacity: modelData.hidden ? 0.35 : 1.0
                        implicitWidth: legendRow.implicitWidth
                        implicitHeight: Math.max(24, legendRow.implicitHeight)

                        Row {
                            id: legendRow
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6

                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 10
                                height: 10
                                radius: 5
                                color: legendEntry.modelData.color
                            }
                            Text {
                                text: legendEntry.modelData.title
                                textFormat: Text.PlainText
                                font: Theme.bodySmall
                                color: Theme.colors.onSurface
                            }
                        }

                        // The entries are made again after the tap: a mouse area, which lets go
                        // of its item cleanly, not a tap handler.
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.card.toggle(legendEntry.modelData.key)
                        }
                    }
                }
            }

            Text {
                objectName: "telemetrySingleValue"
                visible: text.length > 0
                width: parent.width
                text: root.card.singleText
                textFormat: Text.PlainText
                font: Theme.bodyLarge
                color: Theme.colors.onSurface
                wrapMode: Text.Wrap
            }

            TelemetryChart {
                id: chart
                objectName: "telemetryChart"
                visible: root.card.hasChart
                width: parent.width
                height: visible ? implicitHeight : 0
                card: root.card
                gridColor: Theme.colors.outlineVariant

                Repeater {
                    model: chart.axisLabels

                    Text {
                        required property var modelData

                        x: 0
                        y: modelData.y - height / 2
                        width: 44 - 8
                        horizontalAlignment: Text.AlignRight
                        text: modelData.text
                        textFormat: Text.PlainText
                        font: Theme.labelSmall
                        color: Theme.colors.onSurfaceVariant
                    }
                }

                Repeater {
                    model: chart.tickLabels

                    Text {
                        required property var modelData

                        objectName: "telemetryTickLabel"
                        x: modelData.x
                        y: 180
                        width: 40
                        height: 18
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: modelData.text
                        textFormat: Text.PlainText
                        font: Theme.labelSmall
                        color: Theme.colors.onSurfaceVariant
                    }
                }

                Rectangle {
                    id: tooltip
                    objectName: "telemetryTooltip"
                    visible: chart.tooltipItems.length > 0
                    readonly property point at: chart.tooltipPosition(width, height)
                    x: at.x
                    y: at.y
                    width: Math.min(120, tooltipColumn.implicitWidth + 12)
                    height: tooltipColumn.implicitHeight + 8
                    radius: 6
                    color: Theme.colors.surface
                    border.width: 1
                    border.color: Theme.colors.outlineVariant

                    Column {
                        id: tooltipColumn
                        x: 6
                        y: 4
                        width: tooltip.width - 12

                        Repeater {
                            model: chart.tooltipItems

                            Text {
                                required property var modelData

                                width: tooltipColumn.width
                                horizontalAlignment: Text.AlignHCenter
                                text: modelData.text
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: 12
                                color: modelData.color
                            }
                        }
                    }
                }
            }
        }
    }
}
