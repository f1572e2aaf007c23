import QtQuick
import QtQuick.Controls

// A dialog with content of its own and a child object: an instance that brings its own content
// leaves an object half made until the engine ends.
Dialog {
    contentItem: Text {
        text: "own content"
    }

    QtObject { }
}
