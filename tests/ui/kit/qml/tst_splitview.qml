import QtQuick
import QtTest
import Korvane

TestCase {
    name: "SplitView"
    when: windowShown
    visible: true
    width: 400
    height: 300

    Component {
        id: split
        SplitView {
            width: windowWidth
            height: 300
            listPane: Rectangle { objectName: "list" }
            placeholder: Rectangle { objectName: "placeholder" }
        }
    }

    Component {
        id: detailPage
        Rectangle { objectName: "detail" }
    }

    function test_widths_data() {
        return [
            { tag: "800: not split", window: 800, wide: false, list: 800 },
            { tag: "839.9: not split", window: 839.9, wide: false, list: 839.9 },
            { tag: "840: split, list at least 260", window: 840, wide: true, list: 260 },
            { tag: "1000: list 300", window: 1000, wide: true, list: 300 },
            { tag: "1600: list 480", window: 1600, wide: true, list: 480 },
            { tag: "1920: list at most 560", window: 1920, wide: true, list: 560 },
            { tag: "2560: list at most 560", window: 2560, wide: true, list: 560 },
        ];
    }

    function test_widths(data) {
        const view = createTemporaryObject(split, this, { windowWidth: data.window });
        compare(view.wide, data.wide);
        const listPane = findChild(view, "splitListPane");
        compare(listPane.width, data.list);
        compare(findChild(view, "splitDivider").visible, data.wide);
        compare(findChild(view, "splitDetailPane").visible, data.wide);
        if (data.wide) {
            compare(findChild(view, "splitDivider").width, 1);
            compare(findChild(view, "splitDetailPane").x, data.list + 1);
            compare(findChild(view, "splitDetailPane").width, data.window - data.list - 1);
        }
    }

    function test_placeholderUntilThereIsADetail() {
        const view = createTemporaryObject(split, this, { windowWidth: 1000 });
        const placeholder = view.placeholder;
        verify(placeholder.visible);
        const detail = createTemporaryObject(detailPage, this);
        view.detail = detail;
        verify(detail.visible);
        verify(!placeholder.visible);
        compare(detail.parent, findChild(view, "splitDetailPane"));
        view.detail = null;
        verify(placeholder.visible);
        verify(!detail.visible);
    }

    function test_narrowHidesTheDetail() {
        const view = createTemporaryObject(split, this, { windowWidth: 1000 });
        const detail = createTemporaryObject(detailPage, this);
        view.detail = detail;
        view.windowWidth = 700;
        verify(!view.wide);
        verify(!detail.visible);
        compare(view.listPane.width, 700);
        view.windowWidth = 1200;
        verify(detail.visible);
        compare(view.listPane.width, 360);
    }
}
