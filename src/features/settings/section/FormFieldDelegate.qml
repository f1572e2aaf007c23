import QtQuick
import Korvane

// One field of a form card: the control of its kind (TextFieldRow, BoolFieldRow, NumberFieldRow
// for whole and real numbers, ChoiceTile, PinList), drawn at opacity 0.4 and closed to all input
// while the field is disabled. The row updates in place when the form changes, so a control keeps
// its focus and caret while the user types. A choice that asks first hands its question up
// through `confirmNeeded`; the form view asks it.
Item {
    id: root

    required property string fieldKey
    required property string kind
    required property string label
    required property string help
    required property string helpText
    required property bool fieldEnabled
    required property var value
    required property string valueText
    required property string error
    required property string unit
    required property bool obscure
    required property var options
    required property var choiceIndex
    required property var pinTypes
    required property var pins
    required property var pinCount
    required property var canAddPin

    property SettingsFormViewModel viewModel
    // The radio is not ready: the form takes no input (the controls keep their look).
    property bool inputBlocked: false
    // A save runs: switches, choices and pin lists are closed.
    property bool saving: false

    // The choice asks `question` before it takes `value`.
    signal confirmNeeded(var value, string question)

    objectName: "field:" + fieldKey
    width: parent ? parent.width : implicitWidth
    implicitHeight: control.item ? (control.item as Item).implicitHeight : 0
    opacity: fieldEnabled ? 1 : 0.4
    enabled: fieldEnabled

    // The control made by the loader follows this row.
    function wire(made) {
        const text = made as TextFieldRow;
        if (text) {
            text.viewModel = Qt.binding(() => root.viewModel);
            text.fieldKey = Qt.binding(() => root.fieldKey);
            text.label = Qt.binding(() => root.label);
            text.help = Qt.binding(() => root.help);
            text.error = Qt.binding(() => root.error);
            text.obscure = Qt.binding(() => root.obscure);
            text.inputBlocked = Qt.binding(() => root.inputBlocked);
            text.valueText = Qt.binding(() => root.valueText);
        }
        const toggle = made as BoolFieldRow;
        if (toggle) {
            toggle.viewModel = Qt.binding(() => root.viewModel);
            toggle.fieldKey = Qt.binding(() => root.fieldKey);
            toggle.label = Qt.binding(() => root.label);
            toggle.help = Qt.binding(() => root.help);
            toggle.checked = Qt.binding(() => root.value === true);
            toggle.inputBlocked = Qt.binding(() => root.inputBlocked);
            toggle.saving = Qt.binding(() => root.saving);
        }
        const number = made as NumberFieldRow;
        if (number) {
            number.viewModel = Qt.binding(() => root.viewModel);
            number.fieldKey = Qt.binding(() => root.fieldKey);
            number.label = Qt.binding(() => root.label);
            number.help = Qt.binding(() => root.help);
            number.unit = Qt.binding(() => root.unit);
            number.decimal = Qt.binding(() => root.kind === "double");
            number.inputBlocked = Qt.binding(() => root.inputBlocked);
            number.valueText = Qt.binding(() => root.valueText);
        }
        const choice = made as ChoiceTile;
        if (choice) {
            choice.viewModel = Qt.binding(() => root.viewModel);
            choice.fieldKey = Qt.binding(() => root.fieldKey);
            choice.label = Qt.binding(() => root.label);
            choice.helpText = Qt.binding(() => root.helpText);
            choice.options = Qt.binding(() => root.options);
            choice.currentChoice = Qt.binding(() => root.choiceIndex ?? -1);
            choice.inputBlocked = Qt.binding(() => root.inputBlocked);
            choice.saving = Qt.binding(() => root.saving);
            choice.confirmNeeded.connect((value, question) => root.confirmNeeded(value, question));
        }
        const pinList = made as PinList;
        if (pinList) {
            pinList.viewModel = Qt.binding(() => root.viewModel);
            pinList.fieldKey = Qt.binding(() => root.fieldKey);
            pinList.label = Qt.binding(() => root.label);
            pinList.pinTypes = Qt.binding(() => root.pinTypes ?? []);
            pinList.canAdd = Qt.binding(() => root.canAddPin === true);
            pinList.inputBlocked = Qt.binding(() => root.inputBlocked);
            pinList.saving = Qt.binding(() => root.saving);
            pinList.pins = Qt.binding(() => root.pins ?? []);
            pinList.pinCount = Qt.binding(() => root.pinCount ?? 0);
        }
    }

    Loader {
        id: control
        width: parent.width
        sourceComponent: root.kind === "text" ? textRow
            : root.kind === "bool" ? boolRow
            : root.kind === "int" || root.kind === "double" ? numberRow
            : root.kind === "choice" ? choiceRow
            : root.kind === "pinList" ? pinRow
            : null
        onLoaded: root.wire(item)
    }

    Component {
        id: textRow
        TextFieldRow { }
    }

    Component {
        id: boolRow
        BoolFieldRow { }
    }

    Component {
        id: numberRow
        NumberFieldRow { }
    }

    Component {
        id: choiceRow
        ChoiceTile { }
    }

    Component {
        id: pinRow
        PinList { }
    }
}
