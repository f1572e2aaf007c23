import QtQuick
import QtTest
import Korvane
import "KitHelpers.js" as Kit

TestCase {
    name: "MeshTile"
    when: windowShown
    visible: true
    width: 400
    height: 400

    property int taps: 0
    property int longPresses: 0

    Component {
        id: tappable
        MeshTile {
            width: 360
            title: "Журнал"
            tappable: true
            onTapped: taps++
        }
    }

    Component {
        id: plain
        MeshTile {
            width: 360
            title: "Версия"
            subtitle: "2.5.6"
        }
    }

    Component {
        id: withTrailing
        MeshTile {
            width: 360
            title: "Автоподключение"
            tappable: true
            onTapped: taps++
            trailing: Rectangle { objectName: "switchStandIn"; width: 40; height: 24 }
        }
    }

    Component {
        id: withHint
        MeshTile {
            width: 360
            title: "Ключ"
            hint: Rectangle { objectName: "hintIcon"; width: 16; height: 16 }
        }
    }

    Component {
        id: longTexts
        MeshTile {
            width: 200
            title: "Очень длинное название ноды, которое не помещается в одну строку"
            subtitle: "Первая строка подзаголовка, затем вторая, затем третья, которая уже не видна, и ещё четвёртая"
            longPressable: true
            onLongPressed: longPresses++
        }
    }

    function init() {
        taps = 0;
        longPresses = 0;
    }

    function test_tappableWithoutTrailingShowsChevron() {
        const tile = createTemporaryObject(tappable, this);
        waitForRendering(tile);
        verify(findChild(tile, "tileChevron").visible);
        compare(findChild(tile, "tileChevron").text, "chevron_right");
        mouseClick(tile);
        compare(taps, 1);
    }

    function test_noTapActionNoChevronNoReaction() {
        const tile = createTemporaryObject(plain, this);
        waitForRendering(tile);
        verify(!findChild(tile, "tileChevron").visible);
        verify(!findChild(tile, "tileMouseArea").enabled);
        mouseClick(tile);
        compare(taps, 0);
        compare(tile.height, 72);
    }

    function test_trailingViewReplacesChevron() {
        const tile = createTemporaryObject(withTrailing, this);
        waitForRendering(tile);
        verify(!findChild(tile, "tileChevron").visible);
        const trailing = Kit.findAll(tile, "switchStandIn")[0];
        verify(trailing !== undefined);
        const pos = trailing.mapToItem(tile, 0, 0);
        // At the end of the row, inside its 16-pixel padding.
        compare(pos.x + trailing.width, 360 - 16);
    }

    function test_hintFollowsTitleAfterFourPixels() {
        const tile = createTemporaryObject(withHint, this);
        waitForRendering(tile);
        const title = findChild(tile, "tileTitle");
        const hint = Kit.findAll(tile, "hintIcon")[0];
        const titleRight = title.mapToItem(tile, title.width, 0).x;
        fuzzyCompare(hint.mapToItem(tile, 0, 0).x, titleRight + 4, 1);
        compare(tile.height, 56);
    }

    function test_titleOneLineSubtitleTwoLines() {
        const tile = createTemporaryObject(longTexts, this);
        waitForRendering(tile);
        const title = findChild(tile, "tileTitle");
        verify(title.truncated);
        compare(title.lineCount, 1);
        const subtitle = findChild(tile, "tileSubtitle");
        verify(subtitle.truncated);
        compare(subtitle.lineCount, 2);
        compare(subtitle.textFormat, Text.PlainText);
        // A long-press action alone: taps do nothing, a long press runs it.
        verify(!findChild(tile, "tileChevron").visible);
        mousePress(tile);
        tryCompare(this, "longPresses", 1, 3000);
        mouseRelease(tile);
    }
}
