import QtQuick

// A fixture for the lint check, never part of the module: the delegate reaches `total`, a name it
// neither declares nor qualifies, which is a fault the lint check must catch.
Item {
    id: root

    property int total: 3

    Repeater {
        model: root.total

        Text {
            required property int index

            text: index + "/" + total
        }
    }
}
