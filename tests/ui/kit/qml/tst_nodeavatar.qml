import QtQuick
import QtTest
import Korvane

TestCase {
    name: "NodeAvatar"
    when: windowShown
    visible: true
    width: 200
    height: 200

    Component {
        id: avatar
        NodeAvatar {}
    }

    function test_badge_data() {
        return [
            { tag: "white node, black text", num: 0xFFFFFF, shortName: "AB", text: "AB", color: "#ffffff", ink: "#000000" },
            { tag: "black node, white text", num: 0, shortName: "CD", text: "CD", color: "#000000", ink: "#ffffff" },
            { tag: "only the low 24 bits", num: 0x12345678, shortName: "x1", text: "x1", color: "#345678", ink: "#ffffff" },
            { tag: "largest node number", num: 4294967295, shortName: "max", text: "max", color: "#ffffff", ink: "#000000" },
            { tag: "blanks only", num: 0xFFFF00, shortName: "   ", text: "?", color: "#ffff00", ink: "#000000" },
            { tag: "trimmed", num: 0x00FF00, shortName: " \tQW \n", text: "QW", color: "#00ff00", ink: "#ffffff" },
            { tag: "empty", num: 7, shortName: "", text: "?", color: "#000007", ink: "#ffffff" },
            { tag: "missing", num: 7, shortName: undefined, text: "?", color: "#000007", ink: "#ffffff" },
            { tag: "null", num: 7, shortName: null, text: "?", color: "#000007", ink: "#ffffff" },
            { tag: "markup stays text", num: 7, shortName: "<b>", text: "<b>", color: "#000007", ink: "#ffffff" },
        ];
    }

    function test_badge(data) {
        const badge = createTemporaryObject(avatar, this, { num: data.num, shortName: data.shortName, size: 40 });
        waitForRendering(badge);
        const label = findChild(badge, "avatarText");
        compare(label.text, data.text);
        compare(label.textFormat, Text.PlainText);
        verify(Qt.colorEqual(badge.color, data.color), badge.color + " vs " + data.color);
        verify(Qt.colorEqual(label.color, data.ink), label.color + " vs " + data.ink);
        compare(label.font.weight, Font.Bold);
        verify(badge.Accessible.ignored);
    }

    function test_size_data() {
        return [ { tag: "36", size: 36 }, { tag: "40", size: 40 }, { tag: "64", size: 64 } ];
    }

    function test_size(data) {
        const badge = createTemporaryObject(avatar, this, { num: 1, shortName: "WIDE NAME", size: data.size });
        waitForRendering(badge);
        compare(badge.width, data.size);
        compare(badge.radius, data.size / 2);
        const label = findChild(badge, "avatarText");
        compare(label.font.pixelSize, Math.round(data.size * 0.32));
        compare(label.width, data.size * (1 - 2 * 0.12));
        // Scaled down to fit the inner margin.
        verify(label.contentWidth <= label.width + 0.5, label.contentWidth + " > " + label.width);
    }
}
