import QtQuick
import QtQuick.Layouts
import Korvane

// One line of input of a configuration form: an optional label above, the field with an optional
// unit after it, for obscured inputs a button that shows or hides the text, and an optional error
// line below. The input keeps its own text: every edit goes out through `edited` with the whole
// text, and the owner hands back what the input is to show with show(), which leaves the text
// (and the caret) alone when it already shows that.
ColumnLayout {
    id: root

    property string label
    property string errorText
    property string unit
    property bool numeric: false
    property bool decimal: false
    property bool obscure: false
    property bool readOnly: false
    // An obscured text is shown in clear.
    property bool revealed: false
    readonly property alias text: field.text
    readonly property alias input: field

    signal edited(string text)

    // Shows `text` with the caret at its end, unless the input already shows it.
    function show(text) {
        if (field.text === text)
            return;
        field.text = text;
        field.cursorPosition = field.length;
    }

    spacing: 2

    Text {
        objectName: "inputLabel"
        visible: root.label.length > 0
        Layout.fillWidth: true
        text: root.label
        textFormat: Text.PlainText
        font: Theme.labelSmall
        color: field.activeFocus ? Theme.colors.primary : Theme.secondaryText
        elide: Text.ElideRight
    }

    // The unit and the button are always in the row and take no room when unused: controls get
    // their properties after they are made, and a row whose items turn visible then is not
    // always laid out again.
    RowLayout {
        Layout.fillWidth: true
        spacing: 0

        InputField {
            id: field
            objectName: "inputField"
            Layout.fillWidth: true
            readOnly: root.readOnly
            horizontalAlignment: root.numeric ? TextInput.AlignRight : TextInput.AlignLeft
            echoMode: root.obscure && !root.revealed ? TextInput.Password : TextInput.Normal
            passwordCharacter: "•"
            inputMethodHints: root.numeric
                ? (root.decimal ? Qt.ImhFormattedNumbersOnly : Qt.ImhDigitsOnly)
                : (root.obscure ? Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                : Qt.ImhNoAutoUppercase)
            Accessible.name: root.label
            onTextEdited: root.edited(text)
        }
        Text {
            objectName: "inputUnit"
            Layout.leftMargin: root.unit.length > 0 ? 4 : 0
            Layout.preferredWidth: root.unit.length > 0 ? implicitWidth : 0
            text: root.unit
            textFormat: Text.PlainText
            font: Theme.bodyMedium
            color: Theme.secondaryText
        }
        IconButton {
            objectName: "revealButton"
            Layout.leftMargin: root.obscure ? 4 : 0
            Layout.preferredWidth: root.obscure ? implicitWidth : 0
            enabled: root.obscure
            opacity: root.obscure ? 1 : 0
            activeFocusOnTab: root.obscure
            iconName: root.revealed ? "visibility_off" : "visibility"
            tip: root.revealed ? "Скрыть" : "Показать"
            onClicked: root.revealed = !root.revealed
        }
    }

    Text {
        objectName: "inputError"
        visible: root.errorText.length > 0
        Layout.fillWidth: true
        text: root.errorText
        textFormat: Text.PlainText
        font: Theme.bodySmall
        color: Theme.colors.error
        wrapMode: Text.Wrap
    }
}
