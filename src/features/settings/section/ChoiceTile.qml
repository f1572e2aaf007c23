pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// The control of a choice field: a drop-down across the row inside a frame labelled with the
// field's label, each option's label on one line, and below it the help text and the note of the
// current value. A value whose field asks a question first is handed up through `confirmNeeded`
// (the form view asks "Вы уверены?" and sets it on yes); other values go to the form at once.
// Closed while the form is saving.
Column {
    id: root

    property string fieldKey
    property string label
    property string helpText
    property var options: []
    property int currentChoice: -1
    property SettingsFormViewModel viewModel
    property bool inputBlocked: false
    property bool saving: false

    // The field asks `question` before it takes `value`.
    signal confirmNeeded(var value, string question)

    // Offers `value`: asks first when the field has a question for it.
    function pick(value) {
        if (!root.viewModel)
            return;
        const question = root.viewModel.confirmation(root.fieldKey, value);
        if (question.length > 0)
            root.confirmNeeded(value, question);
        else
            root.viewModel.setValue(root.fieldKey, value);
    }

    width: parent ? parent.width : implicitWidth
    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 12
    spacing: 4

    Item {
        width: root.width - root.leftPadding - root.rightPadding
        height: combo.implicitHeight + 8

        Rectangle {
            id: frame
            anchors.fill: parent
            anchors.topMargin: 8
            radius: Theme.fieldRadius
            color: "transparent"
            border.width: combo.activeFocus ? 2 : 1
            border.color: combo.activeFocus ? Theme.colors.primary : Theme.colors.outline
        }

        ComboBox {
            id: combo
            objectName: "choiceBox"
            anchors.fill: frame
            flat: true
            enabled: !root.saving
            focusPolicy: root.inputBlocked ? Qt.NoFocus : Qt.StrongFocus
            model: root.options
            textRole: "label"
            valueRole: "value"
            currentIndex: root.currentChoice
            // A new list puts the box on its first option behind the binding's back, also when
            // the value changed just before it (both change in one update, in either order):
            // the binding is made again, so the box shows the form's value.
            onModelChanged: currentIndex = Qt.binding(() => root.currentChoice)
            Accessible.name: root.label
            contentItem: Text {
                leftPadding: 12
                rightPadding: combo.indicator ? combo.indicator.width : 0
                text: combo.displayText
                textFormat: Text.PlainText
                font: Theme.bodyLarge
                color: Theme.colors.onSurface
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            delegate: ItemDelegate {
                id: option
                required property int index
                required property var modelData
                objectName: "choiceOption"
                width: combo.width
                highlighted: combo.highlightedIndex === index
                contentItem: Text {
                    text: option.modelData.label
                    textFormat: Text.PlainText
                    font: Theme.bodyLarge
                    color: Theme.colors.onSurface
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    verticalAlignment: Text.AlignVCenter
                }
            }
            onActivated: index => {
                const value = root.options[index].value;
                // The form decides; the box shows what it holds.
                currentIndex = Qt.binding(() => root.currentChoice);
                root.pick(value);
            }
        }

        // The label sits on the frame's top edge, over a gap in its line.
        Rectangle {
            x: 8
            y: 0
            width: labelText.implicitWidth + 8
            height: labelText.implicitHeight
            color: Theme.cardColor
            visible: root.label.length > 0

            Text {
                id: labelText
                objectName: "choiceLabel"
                x: 4
                text: root.label
                textFormat: Text.PlainText
                font: Theme.labelSmall
                color: combo.activeFocus ? Theme.colors.primary : Theme.secondaryText
            }
        }
    }

    Text {
        objectName: "choiceHelp"
        visible: root.helpText.length > 0
        width: root.width - root.leftPadding - root.rightPadding
        text: root.helpText
        textFormat: Text.PlainText
        font: Theme.bodySmall
        color: Theme.colors.onSurfaceVariant
        wrapMode: Text.Wrap
    }
}
