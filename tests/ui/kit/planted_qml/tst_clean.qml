import QtQuick
import QtTest

// A rig run without a warning: it passes.
TestCase {
    name: "Clean"
    when: windowShown

    function test_nothingWarns() {
        verify(true);
    }
}
