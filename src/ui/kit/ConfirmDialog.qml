import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvane

// A modal question over the whole window: a title, an optional explanation and its buttons, in
// order "Отмена", the action and an optional third answer. "Отмена" answers false, the action
// true and the third button its own `extraResult`; any other way of closing (Esc, a tap outside,
// close()) counts as "Отмена". A destructive action is drawn in the theme's error colour.
// Set the texts, call open() and read the answer from `finished`, which comes once per opening.
Dialog {
    id: root

    // The explanation under the title; none when empty.
    property string text
    property string actionText
    property bool destructive: false
    // The action as a filled button; a text button when a filled third one follows it.
    property bool actionFilled: true
    // A third answer after the action; none when empty.
    property string extraText
    property var extraResult: "extra"
    property bool extraFilled: true
    // The background of the action button when filled, and the label on it.
    readonly property color actionColor: destructive ? Theme.colors.error : Theme.colors.primary
    readonly property color actionLabelColor: destructive ? Theme.colors.onError
                                                          : Theme.colors.onPrimary

    // The answer: false, true or extraResult.
    signal finished(var result)

    property var _result: false

    // Closes the dialog with `result` as its answer.
    function answer(result) {
        _result = result;
        close();
    }

    objectName: "confirmDialog"
    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    // 440 wide with 24 to spare on each side in narrow windows, never narrower than 280: in a
    // window or popup of no size yet (a dialog declared inside another popup starts in its
    // empty content) the texts would wrap at zero width, a height for every letter.
    width: Math.max(280, Math.min((parent ? parent.width : 0) - 48, 440))
    padding: 24
    topPadding: 20

    onAboutToShow: _result = false
    onClosed: finished(_result)

    // Held by a property, not put among the children: children go into the content, and a
    // dialog given its own contentItem then leaves an object half made until the engine ends.
    readonly property CloseOnBack _closeOnBack: CloseOnBack {
        popup: root
    }

    background: Rectangle {
        color: Theme.colors.surfaceContainerHigh
        radius: 28
    }

    header: Text {
        objectName: "confirmTitle"
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        text: root.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.titleLarge
        color: Theme.colors.onSurface
    }

    // The explanation inside a column: the dialog's height then follows the column's, which
    // changes when the column lays out, instead of reading the wrapped text's height while it is
    // computed (the text lays itself out again on that read, which the binding takes for a loop).
    contentItem: Column {
        Text {
            objectName: "confirmText"
            width: parent.width
            visible: root.text.length > 0
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.bodyMedium
            color: Theme.secondaryText
        }
    }

    footer: Flow {
        objectName: "confirmButtons"
        leftPadding: 24
        rightPadding: 24
        bottomPadding: 16
        spacing: 8
        layoutDirection: Qt.RightToLeft

        // Laid out from the end: the last answer sits at the far end, "Отмена" before the action.
        // The style's own label on a filled button stays white, which vanishes on the light
        // primary of a dark scheme: the labels take the theme's on-colours instead.
        Button {
            id: extraButton
            objectName: "confirmExtra"
            visible: root.extraText.length > 0
            text: root.extraText
            flat: !root.extraFilled
            highlighted: root.extraFilled
            Material.background: root.extraFilled ? Theme.colors.primary : "transparent"
            contentItem: Text {
                text: extraButton.text
                textFormat: Text.PlainText
                font: extraButton.font
                color: root.extraFilled ? Theme.colors.onPrimary : Theme.colors.onSurface
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: root.answer(root.extraResult)
        }
        Button {
            id: actionButton
            objectName: "confirmAction"
            text: root.actionText
            flat: !root.actionFilled
            highlighted: root.actionFilled
            Material.background: root.actionFilled ? root.actionColor : "transparent"
            contentItem: Text {
                text: actionButton.text
                textFormat: Text.PlainText
                font: actionButton.font
                color: root.actionFilled ? root.actionLabelColor
                                         : root.destructive ? Theme.colors.error
                                                            : Theme.colors.onSurface
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: root.answer(true)
        }
        Button {
            objectName: "confirmCancel"
            text: "Отмена"
            flat: true
            onClicked: root.answer(false)
        }
    }
}
