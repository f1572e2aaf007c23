import QtQuick
import QtTest

// A binding that reads a property of null while a test runs.
Item {
    id: root

    property Item nothing: null

    Component {
        id: broken
        Item {
            width: root.nothing.width
        }
    }

    TestCase {
        name: "TypeError"
        when: windowShown

        function test_aBindingReadsNull() {
            verify(createTemporaryObject(broken, root) !== null);
        }
    }
}
