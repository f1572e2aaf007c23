import QtQuick
import Korvane

// The keyboard of a chat's message list, laid over the list. It holds the chat's focus unless
// the composer has it, and takes it back when the list is pressed; its keys go to
// MessageListKeys, which the composer also hands the keys it has no use for. It only watches
// the pointer: the list and its bubbles still get every press.
Item {
    id: root

    property MessageListController controller
    readonly property MessageListKeys keys: listKeys

    objectName: "messageListKeys"

    Keys.onPressed: event => {
        event.accepted = listKeys.press(event.key, event.modifiers, false);
    }

    MessageListKeys {
        id: listKeys
        controller: root.controller
    }

    PointHandler {
        onActiveChanged: {
            if (active)
                root.forceActiveFocus();
        }
    }
}
