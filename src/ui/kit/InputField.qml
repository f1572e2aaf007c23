import QtQuick
import QtQuick.Controls
import Korvane

// A one-line text field whose text and hint are in the theme's colours, both readable on pages
// and cards (the style's own hint colour is too faint to read).
TextField {
    color: Theme.colors.onSurface
    placeholderTextColor: Theme.hintText
    selectByMouse: true
}
