import QtQuick
import QtTest

// The engine ends with an object half made, after every test passed.
Item {
    id: root

    PlantedDialog {
        contentItem: Item { }
    }

    TestCase {
        name: "EngineDestruction"
        when: windowShown

        function test_passes() {
            verify(true);
        }
    }
}
