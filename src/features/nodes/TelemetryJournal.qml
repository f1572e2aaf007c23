pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// The sample table of the telemetry page: "Журнал · N", a header row and the rows shown, newest
// first; columns as wide as their widest cell, scrolling sideways when wider than the card.
SectionCard {
    id: root

    required property TelemetryPageModel model

    objectName: "telemetryJournal"
    title: model.journalTitle

    Item {
        width: root.width
        implicitHeight: journalColumn.implicitHeight + 16

        Column {
            id: journalColumn
            x: 16
            y: 8
            width: parent.width - 32
            spacing: 4

            Flickable {
                objectName: "telemetryJournalScroll"
                width: parent.width
                height: table.implicitHeight
                contentWidth: table.implicitWidth
                contentHeight: table.implicitHeight
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollBar.horizontal: ScrollBar { }

                GridLayout {
                    id: table
                    objectName: "telemetryJournalTable"
                    columns: root.model.journalHeaders.length
                    columnSpacing: 16
                    rowSpacing: 6

                    Repeater {
                        model: root.model.journalHeaders

                        Text {
                            required property int index
                            required property string modelData

                            Layout.alignment: index === 0 ? Qt.AlignLeft : Qt.AlignRight
                            text: modelData
                            textFormat: Text.PlainText
                            font: Theme.labelSmall
                            color: Theme.colors.onSurfaceVariant
                        }
                    }

                    Repeater {
                        objectName: "telemetryJournalRows"
                        model: root.model.journalCells

                        Text {
                            required property int index
                            required property var modelData

                            objectName: "telemetryJournalCell"
                            Layout.alignment: index % table.columns === 0 ? Qt.AlignLeft
                                                                          : Qt.AlignRight
                            text: modelData.text
                            textFormat: Text.PlainText
                            // The theme's sans fonts draw figures of one width already; Qt
                            // 6.4 has no font feature switch to ask for them.
                            font: Theme.bodyMedium
                            color: modelData.rejected ? Theme.colors.error : Theme.colors.onSurface
                        }
                    }
                }
            }

            Button {
                objectName: "telemetryShowMore"
                visible: root.model.hasMore
                flat: true
                text: "Показать ещё"
                onClicked: root.model.showMore()
            }
        }
    }
}
