import QtQuick
import QtTest

// Two properties bound to each other.
Item {
    id: root

    property int first: second + 1
    property int second: first + 1

    TestCase {
        name: "BindingLoop"
        when: windowShown

        function test_theLoopWasMade() {
            verify(root.first !== 0 || root.second !== 0);
        }
    }
}
