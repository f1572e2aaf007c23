import QtQuick
import QtQuick.Controls
import Korvane

// One section of a profile import's review: a check box row with the section's title and, in
// small text, the labels of its items. A tap asks to tick or untick the section.
CheckDelegate {
    id: row

    required property int section
    required property string title
    required property string subtitle
    required property bool ticked

    signal tickRequested(int section, bool ticked)

    objectName: "reviewRow" + section
    // Also puts the style's check box at the end of the row.
    text: title
    checked: ticked
    onToggled: tickRequested(section, checked)
    contentItem: Column {

        Text {
            objectName: "reviewRowTitle"
            width: row.availableWidth - row.indicator.width - row.spacing
            text: row.title
            textFormat: Text.PlainText
            font: Theme.bodyLarge
            color: Theme.colors.onSurface
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "reviewRowSubtitle"
            width: row.availableWidth - row.indicator.width - row.spacing
            text: row.subtitle
            textFormat: Text.PlainText
            font: Theme.bodySmall
            color: Theme.secondaryText
            wrapMode: Text.Wrap
        }
    }
}
