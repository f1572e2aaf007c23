import QtQuick
import Korvane

// One row of the journal: the line's time and text in its kind's colour, in a 12-px monospace
// font, with the part of the page's one selection that falls on it. It never takes the pointer
// itself: the page selects across rows.
TextEdit {
    id: row

    required property int index
    required property string rowText
    required property color lineColor
    required property int selectionFrom
    required property int selectionTo

    function showSelection() {
        if (row.selectionFrom < 0)
            row.deselect();
        else
            row.select(row.selectionFrom, row.selectionTo);
    }

    objectName: "journalRow"
    text: rowText
    leftPadding: 8
    rightPadding: 16
    readOnly: true
    activeFocusOnPress: false
    selectByMouse: false
    persistentSelection: true
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.WrapAnywhere
    font.family: "monospace"
    font.pixelSize: 12
    color: lineColor
    selectionColor: Theme.colors.primaryContainer
    selectedTextColor: Theme.colors.onPrimaryContainer

    onSelectionFromChanged: showSelection()
    onSelectionToChanged: showSelection()
    Component.onCompleted: showSelection()
}
