import QtQuick

// The root of what a form view places below one of its cards (SettingsFormView.groupFooter): the
// view sets `group`, the group title of the card (empty for fields without a group).
Column {
    property string group
}
