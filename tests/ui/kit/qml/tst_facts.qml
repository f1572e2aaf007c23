import QtQuick
import QtTest
import Korvane
import "KitHelpers.js" as Kit

// InfoGrid, EmptyState and WarningNote.
TestCase {
    name: "Facts"
    when: windowShown
    visible: true
    width: 400
    height: 400

    Component {
        id: grid
        InfoGrid {
            width: 301
            items: [
                { label: "SNR", value: "7,5 дБ" },
                { label: "Заряд", value: "87 %", color: "#ff0000" },
                { label: "Высота", value: "120 м" },
            ]
        }
    }

    Component {
        id: empty
        EmptyState { width: 300; height: 200; icon: "hub"; text: "Нод пока нет.\nПодключитесь к своей ноде." }
    }

    Component {
        id: warning
        WarningNote { width: 300; text: "\"admin\" is a reserved module name" }
    }

    function test_gridTwoPerLineHalfWidth() {
        const g = createTemporaryObject(grid, this);
        waitForRendering(g);
        const items = Kit.findAll(g, "infoItem");
        compare(items.length, 3);
        for (const item of items)
            compare(item.width, 150);
        compare(items[0].y, items[1].y);
        compare(items[1].x, 150);
        compare(items[2].x, 0);
        compare(items[2].y, items[0].height + 8);

        const values = Kit.findAll(g, "infoValue");
        verify(Qt.colorEqual(values[0].color, Theme.colors.primary));
        verify(Qt.colorEqual(values[1].color, "#ff0000"));
        verify(values[0].readOnly);
        verify(values[0].selectByMouse);
        compare(values[0].textFormat, TextEdit.PlainText);
        compare(values[0].font.weight, Font.DemiBold);
        compare(Kit.findAll(g, "infoLabel")[2].text, "Высота");
    }

    function test_emptyState() {
        const e = createTemporaryObject(empty, this);
        waitForRendering(e);
        const icon = findChild(e, "emptyIcon");
        compare(icon.size, 48);
        const text = findChild(e, "emptyText");
        compare(text.lineCount, 2);
        compare(text.horizontalAlignment, Text.AlignHCenter);
        verify(Qt.colorEqual(text.color, Theme.secondaryText));
        compare(text.y - (icon.y + icon.height), 12);
    }

    function test_warningNote() {
        const w = createTemporaryObject(warning, this);
        waitForRendering(w);
        const text = findChild(w, "warningText");
        verify(Qt.colorEqual(text.color, Theme.warning));
        compare(text.textFormat, Text.PlainText);
    }
}
