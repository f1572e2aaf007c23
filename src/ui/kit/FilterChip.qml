import QtQuick
import Korvane

// A chip that switches one of several independent options on and off; a check mark shows while
// it is on.
Chip {
    showCheck: true
    Accessible.role: Accessible.CheckBox
}
