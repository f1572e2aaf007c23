import QtQuick
import QtTest

// A script's console warning while the file loads, before any test runs.
TestCase {
    name: "ConsoleWhileLoading"
    when: windowShown

    Component.onCompleted: console.warn("planted warning while loading")

    function test_afterLoading() {
        verify(true);
    }
}
