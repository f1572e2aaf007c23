import QtQuick
import Korvane

// A chip that is one of a set of exclusive choices; the chosen one is filled.
Chip {
    showCheck: false
    Accessible.role: Accessible.RadioButton
}
