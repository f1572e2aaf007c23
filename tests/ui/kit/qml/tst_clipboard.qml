import QtQuick
import QtTest
import Korvane

// The clipboard helper from QML: a text put on the system clipboard is read back as it was,
// markup, right-to-left marks and joiners included.
Item {
    TestCase {
        name: "Clipboard"

        function test_roundTrip_data() {
            return [
                { tag: "plain", text: "привет" },
                { tag: "markup", text: "<b>жирный</b> &amp;" },
                { tag: "marks and joiners", text: "\u202Eabc\u200D\u200Bdef" },
                { tag: "empty", text: "" },
            ];
        }

        function test_roundTrip(data) {
            verify(Clipboard.setText(data.text));
            compare(Clipboard.text(), data.text);
        }
    }
}
