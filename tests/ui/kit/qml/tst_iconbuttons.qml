import QtQuick
import QtTest
import Korvane

// Every icon the kit draws is its glyph, never its name in letters: the icon font's ligature
// survives the capitalisation and letter spacing a button style puts on its label (the Material
// style writes button labels in capitals, which turned "close" into "CLOSE").
TestCase {
    id: testCase
    name: "IconGlyphs"
    when: windowShown
    visible: true
    width: 600
    height: 500

    Component {
        id: gallery
        Column {
            spacing: 8
            width: 560

            IconButton {
                objectName: "styledButton"
                iconName: "close"
                tip: "Забыть"
                // What a button style may set on its label.
                font.capitalization: Font.AllUppercase
                font.letterSpacing: 1.25
                font.pixelSize: 14
            }
            IconButton {
                iconName: "arrow_back"
                iconSize: 20
                tip: "Назад"
            }
            ToastCard {
                width: 400
                toastId: 1
                text: "Сохранено"
                kind: ToastKind.Success
            }
            MeshTile {
                title: "Журнал"
                tapAction: () => {}
                leading: Icon { name: "receipt_long" }
            }
            WarningNote { text: "Внимание" }
            EmptyState { width: 300; height: 140; icon: "hub"; text: "Пусто" }
            TabIcon { icon: "chat_bubble_outline"; badge: "5" }
        }
    }

    // The shown texts drawn with the icon font.
    function iconTexts(root) {
        const found = [];
        const walk = item => {
            if (!item || !item.visible)
                return;
            if (item.font !== undefined && item.font.family === Theme.iconFont && item.text !== undefined)
                found.push(item);
            for (let i = 0; i < item.children.length; ++i)
                walk(item.children[i]);
        };
        walk(root);
        return found;
    }

    function test_everyIconIsOneGlyph() {
        const root = createTemporaryObject(gallery, testCase);
        waitForRendering(root);
        const icons = iconTexts(root);
        // The two buttons, the toast's icon and close button, the tile's icon and chevron, the
        // warning, the empty state and the tab.
        compare(icons.length, 9, icons.map(i => i.text).join(","));
        for (const icon of icons) {
            compare(icon.font.capitalization, Font.MixedCase, icon.text);
            compare(icon.font.letterSpacing, 0, icon.text);
            verify(icon.contentWidth > 0, icon.text + " draws nothing");
            // One glyph of the icon font is one em wide; a word in letters is several.
            verify(icon.contentWidth <= icon.font.pixelSize * 1.1,
                   icon.text + " is " + icon.contentWidth + " px wide at " + icon.font.pixelSize + " px");
        }
        const button = findChild(root, "styledButton");
        compare(button.text, "");
        compare(button.Accessible.name, "Забыть");
    }

    function test_iconButtonShowsItsTipOnHover() {
        const root = createTemporaryObject(gallery, testCase);
        const button = findChild(root, "styledButton");
        mouseMove(button, button.width / 2, button.height / 2);
        tryVerify(() => button.hovered);
        const tip = findChild(button, "iconButtonTip");
        verify(tip !== null);
        tryVerify(() => tip.opened, 3000);
        compare(tip.text, "Забыть");
        compare(tip.contentItem.color, Theme.tooltipText);
    }
}
