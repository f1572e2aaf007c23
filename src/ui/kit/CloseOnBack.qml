import QtQuick
import QtQuick.Controls

// Put inside a dialog, sheet or menu: Alt+Left and the Back key close it, as they go back a page
// when no popup is open (the shell's back keys wait while a modal popup is open). Esc closes it
// through the popup's own close policy, and needs the popup to take the keyboard (`focus: true`).
Shortcut {
    required property Popup popup

    sequences: ["Alt+Left", "Back"]
    enabled: popup.opened
    onActivated: popup.close()
}
