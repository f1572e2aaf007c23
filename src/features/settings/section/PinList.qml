pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// The control of a pin list: the field's label as a heading, one row per pin (its GPIO number,
// its name, its type and a delete button) and "Добавить" below, open while the list has room.
// Rows are made again whenever a pin is added or removed. While the form is saving the type boxes
// and both buttons are closed and typed texts are ignored.
Column {
    id: root

    property string fieldKey
    property string label
    property var pins: []
    property var pinTypes: []
    property int pinCount: 0
    property bool canAdd: false
    property SettingsFormViewModel viewModel
    property bool inputBlocked: false
    property bool saving: false

    width: parent ? parent.width : implicitWidth
    leftPadding: 16
    rightPadding: 16
    topPadding: 12
    bottomPadding: 12
    spacing: 0

    Text {
        objectName: "pinListTitle"
        width: root.width - root.leftPadding - root.rightPadding
        text: root.label
        textFormat: Text.PlainText
        font: Theme.titleMedium
        color: Theme.colors.onSurface
        wrapMode: Text.Wrap
    }

    Repeater {
        // A number as the model: the rows are made again only when the count changes.
        model: root.pinCount

        delegate: RowLayout {
            id: pinRow

            required property int index
            readonly property var pin: root.pins[index] ?? ({ gpio: 0, name: "", type: 0 })

            // The inputs show the pin as the form holds it, unless their text already means it;
            // after every change of the form.
            function sync() {
                if (!root.viewModel)
                    return;
                gpioInput.show(root.viewModel.pinText(root.fieldKey, pinRow.index, "gpio",
                                                      gpioInput.text));
                nameInput.show(root.viewModel.pinText(root.fieldKey, pinRow.index, "name",
                                                      nameInput.text));
            }

            Component.onCompleted: sync()

            Connections {
                target: root.viewModel
                function onRevised() {
                    pinRow.sync();
                }
            }

            objectName: "pinRow"
            width: root.width - root.leftPadding - root.rightPadding
            spacing: 8

            FormTextInput {
                id: gpioInput
                objectName: "pinGpio"
                Layout.fillWidth: false
                Layout.preferredWidth: 90
                Layout.topMargin: 8
                label: "Контакт GPIO"
                numeric: true
                readOnly: root.inputBlocked
                onEdited: text => root.viewModel.setPinGpio(root.fieldKey, pinRow.index, text)
            }
            FormTextInput {
                id: nameInput
                objectName: "pinName"
                Layout.fillWidth: true
                Layout.topMargin: 8
                label: "Имя"
                readOnly: root.inputBlocked
                onEdited: text => root.viewModel.setPinName(root.fieldKey, pinRow.index, text)
            }
            ComboBox {
                id: typeBox
                objectName: "pinType"
                Layout.topMargin: 8
                Layout.preferredWidth: 160
                enabled: !root.saving
                focusPolicy: root.inputBlocked ? Qt.NoFocus : Qt.StrongFocus
                model: root.pinTypes
                textRole: "label"
                valueRole: "value"
                currentIndex: indexOfValue(pinRow.pin.type)
                Accessible.name: "Тип"
                delegate: ItemDelegate {
                    id: typeOption
                    required property int index
                    required property var modelData
                    objectName: "pinTypeOption"
                    width: typeBox.width
                    height: 48
                    text: typeOption.modelData.label
                    highlighted: typeBox.highlightedIndex === index
                }
                onActivated: index => {
                    const picked = root.pinTypes[index];
                    currentIndex = Qt.binding(() => typeBox.indexOfValue(pinRow.pin.type));
                    root.viewModel.setPinType(root.fieldKey, pinRow.index,
                                              picked ? picked.value : 0);
                }
            }
            IconButton {
                objectName: "pinDelete"
                Layout.topMargin: 8
                enabled: !root.saving
                focusPolicy: root.inputBlocked ? Qt.NoFocus : Qt.StrongFocus
                iconName: "delete_outline"
                tip: "Удалить"
                onClicked: root.viewModel.removePin(root.fieldKey, pinRow.index)
            }
        }
    }

    Item {
        width: 1
        height: 8
    }

    Button {
        id: addButton
        objectName: "pinAdd"
        text: "Добавить"
        flat: true
        enabled: root.canAdd && !root.saving
        focusPolicy: root.inputBlocked ? Qt.NoFocus : Qt.StrongFocus
        onClicked: root.viewModel.addPin(root.fieldKey)

        background: Rectangle {
            implicitHeight: 40
            radius: 20
            color: "transparent"
            border.width: 1
            border.color: Theme.colors.outline
            opacity: addButton.enabled ? 1 : 0.38
        }
    }
}
