import QtQuick
import QtTest
import Korvane
import "KitHelpers.js" as Kit

TestCase {
    name: "SectionCard"
    when: windowShown
    visible: true
    width: 400
    height: 600

    Component {
        id: threeRows
        SectionCard {
            width: 400
            title: "Радио"
            footer: "Изменения уходят на ноду"
            MeshTile { title: "LoRa" }
            MeshTile { title: "Устройство" }
            MeshTile { title: "Позиция" }
        }
    }

    Component {
        id: bare
        SectionCard {
            width: 400
            MeshTile { title: "Единственная" }
        }
    }

    Component {
        id: repeated
        SectionCard {
            width: 400
            Repeater {
                model: 4
                MeshTile { required property int index; title: "Канал " + index }
            }
        }
    }

    Component {
        id: changing
        SectionCard {
            id: changingCard
            property int rowCount: 4
            width: 400
            Repeater {
                model: changingCard.rowCount
                MeshTile { required property int index; title: "Канал " + index }
            }
        }
    }

    function test_threeRowsShowTwoDividers() {
        const card = createTemporaryObject(threeRows, this);
        waitForRendering(card);
        const dividers = Kit.visibleOnly(Kit.findAll(card, "sectionDivider"));
        compare(dividers.length, 2);
        // Each divider sits in the gap just above the second and third rows, indented 16.
        for (let i = 0; i < dividers.length; ++i) {
            const row = Kit.findAll(card, "tileTitle")[i + 1];
            const rowTop = row.mapToItem(card, 0, 0).y;
            const dividerPos = dividers[i].mapToItem(card, 0, 0);
            verify(dividerPos.y < rowTop, "divider above its row");
            compare(dividerPos.x, 16);
            compare(dividers[i].height, 1);
            compare(dividers[i].width, 400 - 16);
        }
    }

    function test_titleUpperCasedAndFooterBelow() {
        const card = createTemporaryObject(threeRows, this);
        waitForRendering(card);
        const title = findChild(card, "sectionTitle");
        compare(title.text, "РАДИО");
        compare(title.textFormat, Text.PlainText);
        const footer = findChild(card, "sectionFooter");
        verify(footer.visible);
        verify(footer.mapToItem(card, 0, 0).y >= findChild(card, "sectionCard").height);
    }

    function test_noTitleNoFooterShowsOnlyTheCard() {
        const card = createTemporaryObject(bare, this);
        waitForRendering(card);
        verify(!findChild(card, "sectionTitle").visible);
        verify(!findChild(card, "sectionFooter").visible);
        compare(Kit.visibleOnly(Kit.findAll(card, "sectionDivider")).length, 0);
        compare(card.height, findChild(card, "sectionCard").height);
    }

    function test_repeaterRowsAreRows() {
        const card = createTemporaryObject(repeated, this);
        waitForRendering(card);
        compare(Kit.visibleOnly(Kit.findAll(card, "sectionDivider")).length, 3);
    }

    // Rows removed and added again: the dividers follow them (a removed row's divider goes with
    // it without a warning, which would fail the run).
    function test_rowsRemovedAndAddedAgain() {
        const card = createTemporaryObject(changing, this);
        waitForRendering(card);
        const dividers = () => Kit.visibleOnly(Kit.findAll(card, "sectionDivider")).length;
        compare(dividers(), 3);
        for (const rows of [1, 3, 0, 2]) {
            card.rowCount = rows;
            tryVerify(() => Kit.findAll(card, "tileTitle").length === rows
                            && dividers() === Math.max(0, rows - 1), 5000, rows + " rows");
        }
        waitForRendering(card);
    }
}
