import QtQuick
import QtQuick.Templates as T
import Korvane

// Put inside a dialog, sheet or menu: Alt+Left, the Back key and the mouse's back button close it,
// as they go back a page when no popup is open (the shell's back keys wait while a modal popup is
// open). Esc closes it through the popup's own close policy, and needs the popup to take the
// keyboard (`focus: true`). The mouse's back button is taken from the whole window while the
// popup shows, so a click over the popup's own items closes it as well as one outside it, and
// the page under it does not go back with the same click.
Shortcut {
    id: root

    required property T.Popup popup

    readonly property MouseBackButton mouseBack: MouseBackButton {
        item: root.popup.contentItem
        active: root.popup.visible
        onClicked: root.popup.close()
    }

    sequences: ["Alt+Left", "Back"]
    enabled: popup.opened
    onActivated: popup.close()
}
